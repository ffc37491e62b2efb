# GPS interface and reader, serial ports and named devices.
target_sources(kelplib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/mfcgps.cpp ${CMAKE_CURRENT_LIST_DIR}/mfcgps.h
  ${CMAKE_CURRENT_LIST_DIR}/mpgps.cpp ${CMAKE_CURRENT_LIST_DIR}/mpgps.h
  ${CMAKE_CURRENT_LIST_DIR}/mfcserial.cpp ${CMAKE_CURRENT_LIST_DIR}/mfcserial.h
  ${CMAKE_CURRENT_LIST_DIR}/mpserial.cpp ${CMAKE_CURRENT_LIST_DIR}/mpserial.h)
