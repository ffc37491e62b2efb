# Car-log files, storage queues, the data-saving task, compression and file services.
target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/car_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_save.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_services.cpp)
