# zav_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [OWN_MAIN]
#              [ISOLATED [SHARED_SUITES <suites...>]] [LABELS <labels...>]
#              [COST <n>] [CASE_TIMEOUT <seconds>]
#              [BESIDE_ANOTHER_RUN <leftovers...>] [IN_A_LONG_TEMPORARY_FOLDER])
#
# Builds one GoogleTest program and registers it with ctest. Tests run
# headless (QT_QPA_PLATFORM=offscreen) with the device root in a temporary
# folder of their own. GUI tests get a QApplication before the first test
# runs; the others get a QCoreApplication. OWN_MAIN programs bring their own main()
# (for tests that need their own application object).
#
# Neighbouring test suites of a program with at most
# ZAV_TEST_CASES_PER_PROCESS cases (16) in all are one ctest test named by
# its filter, "SuiteA.*:SuiteB.*", whose cases run in one process (a process
# start under ASan costs more than most cases); a longer suite is cut into
# parts, "Suite.*[1/3]" and so on, that run side by side. ISOLATED programs
# get one ctest test, "Suite.Case", and a process per case: for cases that
# leave process-wide state behind (the engine's threads, a moved network
# namespace) or that run for many seconds each. SHARED_SUITES names the
# suites of an ISOLATED program whose fixture sets up once for all its cases
# (a product started in SetUpTestSuite): such a suite is one ctest test,
# "Suite.*", and its cases share that process.
#
# Labels (ctest -L): "gui" for programs on the widgets, else "unit"; LABELS
# adds more ("product": starts the real product, "network-namespace": needs
# root for private network namespaces, "slow": takes many seconds). Programs
# labelled product, network-namespace or slow are not "unit": ctest -L unit
# runs the quick set.
#
# Each ctest test may take ZAV_TEST_CASE_TIMEOUT seconds (CASE_TIMEOUT for a
# program whose cases take longer) for each case it runs, as each wait of a
# case has the suite's one limit (tests/support/event_wait.h): a test of many
# cases that passes on a busy machine is not stopped for their sum, and a
# hung one still ends. The program stops a case that outruns its limit
# itself, and the keeper ctest runs it below ends what the case started
# (tests/support/case_keeper.cpp); the test's own limit holds a minute more,
# for the program's start.
#
# Two options register one more ctest test each, which runs every case of
# the program through a script of tests/scripts: BESIDE_ANOTHER_RUN,
# <name>_beside_another_run, the program twice at once in one temporary
# folder where another run's files stand under the given names
# (beside_another_run.sh); IN_A_LONG_TEMPORARY_FOLDER,
# <name>_in_a_long_temporary_folder, the program with a temporary folder
# whose path leaves no room for a Unix socket's below it
# (in_a_long_temporary_folder.sh), for programs that make sockets.
#
# ctest starts the costliest tests first (a parallel run then ends on short
# ones). Before it has timed a run itself, it takes the cost from the kind of
# program: slow 90, product 60, isolated 30, gui 10, else 0; COST raises it
# for a program whose cases take seconds each.
#
# Test code is compiled with ZAV_TEST_COMPILE_OPTIONS after the build type's
# flags (default -O0: it compiles about twice as fast as at -O2, and the
# product code it tests keeps the build type's optimisation). Under
# ZAV_ASAN the test code itself is built without UBSan (below).
find_package(GTest REQUIRED)

# Qt's test library puts the build folder on every test's command line (for
# QFINDTESTDATA, which no test here uses). Without it a test source compiles
# the same in every clone and build folder, so the compiler cache shares it.
get_target_property(zav_qt_test_definitions Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER zav_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${zav_qt_test_definitions}")

set(ZAV_TEST_COMPILE_OPTIONS "-O0" CACHE STRING "Compile options of the test programs, after the build type's")
set(ZAV_TEST_CASE_TIMEOUT 300 CACHE STRING "Seconds one test case may take: a ctest test gets that for each of its cases")
set(ZAV_TEST_CASES_PER_PROCESS 16 CACHE STRING "Test cases that run in one process at most (1: a process per case)")

# The compile options of test code (with a sanitizer tree's changes).
separate_arguments(zav_test_options UNIX_COMMAND "${ZAV_TEST_COMPILE_OPTIONS}")
if(ZAV_ASAN)
  # The product code a test calls carries UndefinedBehaviorSanitizer; the
  # test's own code carries AddressSanitizer only (UBSan's checks would
  # double its compile time and would check only the test itself).
  list(APPEND zav_test_options -fno-sanitize=undefined)
endif()

# clang reads GoogleTest's and Qt's headers for every test batch in about a
# third of the batch's compile time: it reads them once, into a precompiled
# header (tests/support/test_pch.h) that every test program reuses. GCC's
# precompiled headers save little, and its trees build few tests.
option(ZAV_TEST_PCH "Precompile the tests' common headers once (clang)" ON)
if(ZAV_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_library(zav_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
  target_link_libraries(zav_test_pch PRIVATE Qt5::Widgets Qt5::Test GTest::gtest zav_options)
  target_compile_options(zav_test_pch PRIVATE ${zav_test_options})
  target_precompile_headers(zav_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_pch.h)
  set_target_properties(zav_test_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endif()

# The environment every test runs in, as a list of NAME=VALUE: headless, the
# build tree's name (ZAV_TEST_TREE: scripts/leftover-processes.sh finds what
# a run of the tree left behind by it), and in the ASan tree the sanitizers'
# options. Programs a test starts inherit it.
function(zav_test_environment out)
  set(environment QT_QPA_PLATFORM=offscreen "ZAV_TEST_TREE=${PROJECT_BINARY_DIR}")
  if(ZAV_ASAN)
    # UBSan stops at the first finding; LeakSanitizer leaves Qt's own
    # allocations out (tests/lsan.supp). Freed memory waits in a quarantine
    # of 32 MiB before reuse rather than 256: the widget tests free many
    # large images, and fresh pages for each cost more than the test itself.
    list(APPEND environment "ASAN_OPTIONS=quarantine_size_mb=32"
         "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  set(${out} "${environment}" PARENT_SCOPE)
endfunction()

# The limit of a ctest test that runs count cases (or replays count inputs),
# ZAV_TEST_CASE_TIMEOUT seconds for each, in out.
function(zav_test_timeout out count)
  if(count LESS 1)
    set(count 1)
  endif()
  math(EXPR seconds "${count} * ${ZAV_TEST_CASE_TIMEOUT}")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

function(zav_add_test name)
  cmake_parse_arguments(ARG "GUI;OWN_MAIN;ISOLATED;IN_A_LONG_TEMPORARY_FOLDER" "COST;CASE_TIMEOUT"
                        "SOURCES;LIBS;LABELS;SHARED_SUITES;BESIDE_ANOTHER_RUN" ${ARGN})
  if(NOT ARG_CASE_TIMEOUT)
    set(ARG_CASE_TIMEOUT ${ZAV_TEST_CASE_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE zav_test_support)
  elseif(ARG_GUI)
    target_link_libraries(${name} PRIVATE zav_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE zav_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test GTest::gtest GTest::gmock zav_options)
  # ZAV_SOURCE_DIR and ZAV_TEST_DATA_DIR come from a header given to every
  # source of the program rather than the command line: a source that does
  # not use them then compiles the same in any clone, and the compiler cache
  # shares it between clones.
  set(paths_header "${CMAKE_CURRENT_BINARY_DIR}/${name}_paths.h")
  string(CONCAT paths
         "#pragma once\n"
         "#define ZAV_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"\n"
         "#define ZAV_TEST_DATA_DIR \"${CMAKE_CURRENT_SOURCE_DIR}/data\"\n")
  file(CONFIGURE OUTPUT "${paths_header}" CONTENT "${paths}")
  target_compile_options(${name} PRIVATE ${zav_test_options} -include "${paths_header}")
  if(TARGET zav_test_pch)
    target_precompile_headers(${name} REUSE_FROM zav_test_pch)
  endif()

  set(labels ${ARG_LABELS})
  if(ARG_GUI OR "${ARG_LIBS}" MATCHES "zav_viewer_gui|zav_viewer_widgets|zav_chartlib")
    list(APPEND labels gui)
  elseif(NOT labels MATCHES "product|network-namespace|slow")
    list(APPEND labels unit)
  endif()
  list(REMOVE_DUPLICATES labels)
  set(isolated 0)
  if(ARG_ISOLATED)
    set(isolated 1)
  endif()

  # The cases are listed right after the program is linked, by running it
  # (cmake/ZavTestDiscovery.cmake), and registered from that list.
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake")
  list(JOIN labels "|" label_words)
  list(JOIN ARG_SHARED_SUITES "|" shared_suite_words)
  zav_test_environment(environment)
  list(JOIN environment "|" environment_words)
  # Each whole run: its name's suffix, its script and the script's arguments
  # after the program, joined with "|"; the runs joined with "^".
  set(whole_runs "")
  if(ARG_BESIDE_ANOTHER_RUN)
    list(JOIN ARG_BESIDE_ANOTHER_RUN "|" leftovers)
    list(APPEND whole_runs "beside_another_run|${PROJECT_SOURCE_DIR}/tests/scripts/beside_another_run.sh|${leftovers}")
  endif()
  if(ARG_IN_A_LONG_TEMPORARY_FOLDER)
    list(APPEND whole_runs
         "in_a_long_temporary_folder|${PROJECT_SOURCE_DIR}/tests/scripts/in_a_long_temporary_folder.sh")
  endif()
  list(JOIN whole_runs "^" whole_run_words)
  # ctest runs the program below the keeper, which ends what its cases
  # leave running (tests/support/case_keeper.cpp).
  add_dependencies(${name} zav_case_keeper)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${CMAKE_COMMAND}
            -D "EXECUTABLE=$<TARGET_FILE:${name}>"
            -D "KEEPER=$<TARGET_FILE:zav_case_keeper>"
            -D "CTEST_FILE=${ctest_file}"
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -D "ISOLATED=${isolated}"
            -D "SHARED_SUITES=${shared_suite_words}"
            -D "COST=${ARG_COST}"
            -D "CASES_PER_PROCESS=${ZAV_TEST_CASES_PER_PROCESS}"
            -D "CASE_TIMEOUT=${ARG_CASE_TIMEOUT}"
            -D "WHOLE_RUNS=${whole_run_words}"
            -D "LABELS=${label_words}"
            -D "ENVIRONMENT=${environment_words}"
            -P ${PROJECT_SOURCE_DIR}/cmake/ZavTestDiscovery.cmake
    VERBATIM)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/ZavTestDiscovery.cmake)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
       "if(EXISTS [==[${ctest_file}]==])\n"
       "  include([==[${ctest_file}]==])\n"
       "else()\n"
       "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
