# Policy analysis: the collection policy turned into engine settings.
target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/policy_analysis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/policy_binding.cpp)
