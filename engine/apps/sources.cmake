# The engine's framework applications and the check of ECU-menu requests.
# engine_apps.cpp calls into kelplib; it is linked only by programs that link
# the framework (whose static application table refers to its entries).
target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ecu_menu.cpp ${CMAKE_CURRENT_LIST_DIR}/ecu_menu.h
  ${CMAKE_CURRENT_LIST_DIR}/engine_apps.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_apps.h)
