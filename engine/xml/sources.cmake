target_sources(zav_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/xml_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml_parser.h)
