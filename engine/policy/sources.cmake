target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/policy_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/policy_info.h)
