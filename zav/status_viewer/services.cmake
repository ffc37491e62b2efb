# The services of ORVA beyond the settings file, the command link, and the
# stand-ins of later subsystems' services they call (LTEManager,
# VehicleInfo, the power page's source tables).
target_sources(zav_viewer_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/orva_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orva_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orva_powersensing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/orva_storage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdcard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdcard.h
  ${CMAKE_CURRENT_LIST_DIR}/powersensingtables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/powersensingtables.h
  ${CMAKE_CURRENT_LIST_DIR}/lte/ltemanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lte/ltemanager.h
  ${CMAKE_CURRENT_LIST_DIR}/parser/vehicleInfo/vehicleinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser/vehicleInfo/vehicleinfo.h)
target_link_libraries(zav_viewer_core PUBLIC zav_engine)
