# The measurement applications (CCP/XCP, diagnostics, OBD-II) that the
# framework's static application table names.
target_sources(zav_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/measurement_apps.cpp)
