# Engine start, command queue, platform layer, file ports, system values and log output.
target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/engine_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kelp_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform_layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys_values.cpp)
