# Run right after a test program is linked (see zav_add_test in
# ZavTesting.cmake), as cmake -P with these variables:
#   EXECUTABLE, KEEPER, CTEST_FILE, WORKING_DIRECTORY, ISOLATED (0/1), COST,
#   CASES_PER_PROCESS, CASE_TIMEOUT, and SHARED_SUITES, LABELS and
#   ENVIRONMENT (lists joined with "|"), WHOLE_RUNS (lists joined with "|",
#   joined with "^").
# Lists the program's cases and writes CTEST_FILE, which registers them with
# ctest: suites of at most CASES_PER_PROCESS cases in all are one ctest test,
# "SuiteA.*:SuiteB.*" (its gtest filter), whose cases run in one process; a
# longer suite is cut into near-equal parts, "Suite.*[1/3]" and so on, that
# run side by side. An isolated program gets one ctest test, "Suite.Case",
# and a process per case, but for its shared suites: one ctest test,
# "Suite.*", each. Each test may take CASE_TIMEOUT seconds for each of its
# cases, and start_room_seconds more. Each of WHOLE_RUNS, a suffix, a script
# and its arguments, is one more test, "<program>_<suffix>": the script runs
# the program (its first argument) with every case. Every test runs below
# KEEPER (tests/support/case_keeper.cpp), which ends what it leaves running.
cmake_policy(SET CMP0057 NEW)  # if(<item> IN_LIST <list>)

# Seconds a ctest test gets beyond its cases' limits: for its program's
# start (seconds under AddressSanitizer on a busy machine) and for the
# keeper to end what a case left running (tests/support/case_keeper.cpp).
# The line of the watchdog that stops a case then comes before ctest's own
# limit, also in a test of one case, whose limit counts from the program's
# start where the case's counts from the case's.
set(start_room_seconds 60)
execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 600
  RESULT_VARIABLE result
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# "Suite." lines start a suite (a parameterised one reads
# "Instance/Suite.  # TypeParam = ..."), indented lines are its cases.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  +([^ ]+)$" AND suite)
    list(APPEND cases_${suite} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

# One entry per ctest test: its name, then "|", then its gtest filter; and
# its count of cases.
# Suites of a few cases share a process, "SuiteA.*:SuiteB.*", up to
# CASES_PER_PROCESS cases in all (the name is the filter).
string(REPLACE "|" ";" shared_suites "${SHARED_SUITES}")
set(entries "")
set(entry_cases "")
set(group "")
set(group_count 0)
foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(ISOLATED AND suite IN_LIST shared_suites)
    list(APPEND entries "${suite}.*|${suite}.*")
    list(APPEND entry_cases ${count})
  elseif(ISOLATED)
    foreach(case IN LISTS cases_${suite})
      list(APPEND entries "${case}|${case}")
      list(APPEND entry_cases 1)
    endforeach()
  elseif(count LESS_EQUAL CASES_PER_PROCESS)
    math(EXPR grown "${group_count} + ${count}")
    if(group AND grown GREATER CASES_PER_PROCESS)
      list(APPEND entries "${group}|${group}")
      list(APPEND entry_cases ${group_count})
      set(group "")
      set(grown ${count})
    endif()
    if(group)
      string(APPEND group ":${suite}.*")
    else()
      set(group "${suite}.*")
    endif()
    set(group_count ${grown})
  else()
    math(EXPR parts "(${count} + ${CASES_PER_PROCESS} - 1) / ${CASES_PER_PROCESS}")
    set(first 0)
    foreach(part RANGE 1 ${parts})
      # Part sizes differ by one at most.
      math(EXPR last "${count} * ${part} / ${parts} - 1")
      set(filter "")
      foreach(index RANGE ${first} ${last})
        list(GET cases_${suite} ${index} case)
        string(APPEND filter ":${case}")
      endforeach()
      string(SUBSTRING "${filter}" 1 -1 filter)
      list(APPEND entries "${suite}.*[${part}/${parts}]|${filter}")
      math(EXPR part_cases "${last} + 1 - ${first}")
      list(APPEND entry_cases ${part_cases})
      math(EXPR first "${last} + 1")
    endforeach()
  endif()
endforeach()
if(group)
  list(APPEND entries "${group}|${group}")
  list(APPEND entry_cases ${group_count})
endif()

# Labels and environment entries are plain words (no quotes or brackets).
string(REPLACE "|" ";" labels "${LABELS}")
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
# The program stops a case that outruns its limit itself (the test main's
# watchdog), so a hung case fails within its own limit.
list(APPEND environment "ZAV_TEST_CASE_TIMEOUT=${CASE_TIMEOUT}")
# ctest starts the costly tests first; before it has timed a run, the
# programs labelled slow (a minute or so) count as the costliest, then those
# that start the whole product, then the cases of an isolated program, then
# the widgets'; a program's declaration may give more (COST), for cases that
# take longer than their kind's.
set(cost 0)
if(";${labels};" MATCHES ";gui;")
  set(cost 10)
endif()
if(ISOLATED)
  set(cost 30)
endif()
if(";${labels};" MATCHES ";product;")
  set(cost 60)
endif()
if(";${labels};" MATCHES ";slow;")
  set(cost 90)
endif()
if(COST AND COST GREATER cost)
  set(cost ${COST})
endif()
set(script "")
# Appends one ctest test, NAME running COMMAND (bracketed words), that may
# take TIMEOUT seconds, with the program's labels, environment and cost.
function(append_test name command timeout)
  string(APPEND script
         "add_test([==[${name}]==] ${command})\n"
         "set_tests_properties([==[${name}]==] PROPERTIES"
         " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
         " TIMEOUT ${timeout}"
         " LABELS \"${labels}\""
         " ENVIRONMENT \"${environment}\""
         " COST ${cost}"
         # A program whose cases all skipped themselves (a tool or a
         # privilege is missing) says so with its exit code
         # (zav::test::runAllTests), and ctest shows the test as skipped.
         " SKIP_RETURN_CODE 77)\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()
foreach(entry IN LISTS entries)
  list(POP_FRONT entry_cases cases)
  math(EXPR timeout "${cases} * ${CASE_TIMEOUT} + ${start_room_seconds}")
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 filter)
  append_test("${name}" "[==[${KEEPER}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]" ${timeout})
endforeach()
if(WHOLE_RUNS)
  set(all_cases 0)
  foreach(suite IN LISTS suites)
    list(LENGTH cases_${suite} count)
    math(EXPR all_cases "${all_cases} + ${count}")
  endforeach()
  math(EXPR timeout "${all_cases} * ${CASE_TIMEOUT} + ${start_room_seconds}")
  get_filename_component(program "${EXECUTABLE}" NAME)
  string(REPLACE "^" ";" runs "${WHOLE_RUNS}")
  foreach(run IN LISTS runs)
    string(REPLACE "|" ";" words "${run}")
    list(POP_FRONT words suffix runner)
    set(command "[==[${KEEPER}]==] [==[${runner}]==] [==[${EXECUTABLE}]==]")
    foreach(word IN LISTS words)
      string(APPEND command " [==[${word}]==]")
    endforeach()
    append_test("${program}_${suffix}" "${command}" ${timeout})
  endforeach()
endif()
file(WRITE "${CTEST_FILE}" "${script}")
