# zav_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [OWN_MAIN])
#
# Builds one GoogleTest program and registers each of its test cases with
# ctest. Tests run headless (QT_QPA_PLATFORM=offscreen) and get a private
# scratch folder in ZAV_TEST_TMP. GUI tests get a QApplication before the
# first test runs; the others get a QCoreApplication. OWN_MAIN programs bring
# their own main() (for tests that need their own application object).
find_package(GTest REQUIRED)
include(GoogleTest)

function(zav_add_test name)
  cmake_parse_arguments(ARG "GUI;OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE zav_test_support)
  elseif(ARG_GUI)
    target_link_libraries(${name} PRIVATE zav_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE zav_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test GTest::gtest GTest::gmock zav_options)
  target_compile_definitions(${name} PRIVATE
    ZAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZAV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 120)
endfunction()
