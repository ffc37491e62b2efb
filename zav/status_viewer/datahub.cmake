# The live-data link and the data hub: frame reader, values and selections,
# measurement decoders, the CCP/J1979 value store and the OBD-II PID table.
target_sources(zav_viewer_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rawcandata.h
  ${CMAKE_CURRENT_LIST_DIR}/tcpserver.cpp ${CMAKE_CURRENT_LIST_DIR}/tcpserver.h
  ${CMAKE_CURRENT_LIST_DIR}/tcpserverthread.cpp ${CMAKE_CURRENT_LIST_DIR}/tcpserverthread.h
  ${CMAKE_CURRENT_LIST_DIR}/datamanager.cpp ${CMAKE_CURRENT_LIST_DIR}/datamanager.h
  ${CMAKE_CURRENT_LIST_DIR}/cancalcdatastorer.cpp ${CMAKE_CURRENT_LIST_DIR}/cancalcdatastorer.h
  ${CMAKE_CURRENT_LIST_DIR}/obd2pidtable.cpp ${CMAKE_CURRENT_LIST_DIR}/obd2pidtable.h)
# The policy model (PolicyInfo) lives with the engine.
target_link_libraries(zav_viewer_core PUBLIC zav_viewer_parsers zav_engine)
