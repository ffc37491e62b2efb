# The CAN hub and the simulated CAN traffic task.
target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/can_hub.cpp)
