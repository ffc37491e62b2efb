# The command monitor: the command-link client and its message parser.
target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/monitor_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monitor_task.cpp ${CMAKE_CURRENT_LIST_DIR}/monitor_task.h)
