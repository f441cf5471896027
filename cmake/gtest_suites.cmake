# cmake/gtest_suites.cmake: registers a GoogleTest program's tests with ctest as one test per test
# suite ("<program>.<suite>", run as --gtest_filter=<suite>.*), so a suite's tests share one process.
# Starting a sanitizer-built test program costs more CPU than most of its tests (registering the
# instrumented globals, and the leak check's scan of them at exit), so one process per suite runs
# the same tests for a fraction of the CPU. Used as a function from CMake, and as a script (-P) after
# each build of the program, as gtest_discover_tests does.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
  endif()
  string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
  set(skip "")
  if(TEST_SKIPS)
    set(skip " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
  endif()
  string(REPLACE ";" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(script "")
  foreach(line IN LISTS lines)
    # A suite's line is its name and a dot (typed suites add "  # TypeParam = ..."); its tests are
    # indented below it.
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "(^|/)DISABLED_")
        continue()
      endif()
      set(name "${TEST_PROGRAM}.${suite}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
        " ENVIRONMENT [==[${environment}]==] COST ${TEST_COST}${skip})\n")
    elseif(line MATCHES "^[^ ].*\\.( +#.*)?$" AND NOT line MATCHES "gtest_main")
      # A suite whose name the filter could not take: refuse rather than leave its tests out.
      message(FATAL_ERROR "Unexpected suite in the test listing of ${TEST_EXECUTABLE}: ${line}")
    endif()
  endforeach()
  file(WRITE "${CTEST_FILE}" "${script}")
  return()
endif()

set(QUENLOR_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# quenlor_gtest_suites(<target> ENVIRONMENT <a=b;c=d> DISCOVERY_TIMEOUT <seconds> [COST <n>] [SKIPS])
# COST: ctest starts tests of a higher cost first (a program of long tests, so they do not end a
# run on few cores alone). SKIPS: a suite whose tests skip themselves (GTEST_SKIP) is reported by
# ctest as not run rather than passed; only for programs of one test a suite.
function(quenlor_gtest_suites target)
  cmake_parse_arguments(arg "SKIPS" "DISCOVERY_TIMEOUT;COST" "ENVIRONMENT" ${ARGN})
  if(NOT arg_COST)
    set(arg_COST 0)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(tests_file "${base}_tests.cmake")
  string(REPLACE ";" "|" environment "${arg_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "TEST_PROGRAM=${target}"
      -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "TEST_DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}"
      -D "TEST_ENVIRONMENT=${environment}" -D "TEST_COST=${arg_COST}" -D "TEST_SKIPS=${arg_SKIPS}"
      -D "CTEST_FILE=${tests_file}"
      -P "${QUENLOR_GTEST_SUITES_SCRIPT}"
    VERBATIM)
  file(WRITE "${base}_include.cmake" "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\n"
    "else()\n  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
