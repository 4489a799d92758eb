# Run by ctest for the Windows build: lists the cases of the Linux test
# program QUENLAR_E2E_WINDOWS_TESTS and adds each as a test of its own (so
# that ctest runs them side by side), with QUENLAR_E2E_WINDOWS_ENVIRONMENT.
# The program is run here as it is: it is a Linux program. The cases that
# change the prefix's registry run alone, since the values they add reach
# every program wine starts meanwhile.
if(NOT EXISTS "${QUENLAR_E2E_WINDOWS_TESTS}")
  add_test(e2e_windows_tests_missing "${CMAKE_COMMAND}" -E echo
           "${QUENLAR_E2E_WINDOWS_TESTS} is missing: build the Linux release first (make build-release)")
  set_tests_properties(e2e_windows_tests_missing PROPERTIES WILL_FAIL TRUE)
  return()
endif()

execute_process(COMMAND "${QUENLAR_E2E_WINDOWS_TESTS}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  add_test(e2e_windows_tests_unlisted "${CMAKE_COMMAND}" -E echo
           "${QUENLAR_E2E_WINDOWS_TESTS} --gtest_list_tests failed: ${status}")
  set_tests_properties(e2e_windows_tests_unlisted PROPERTIES WILL_FAIL TRUE)
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  # A parameterised case's line ends with a note of its parameter.
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" name)
  if(name STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^ ")
    set(suite "${name}")
    continue()
  endif()
  set(test_name "e2e_windows.${suite}${name}")
  add_test("${test_name}" "${QUENLAR_E2E_WINDOWS_TESTS}" "--gtest_filter=${suite}${name}")
  set(alone FALSE)
  if(suite MATCHES "^Registry")
    set(alone TRUE)
  endif()
  set_tests_properties("${test_name}" PROPERTIES
                       ENVIRONMENT "${QUENLAR_E2E_WINDOWS_ENVIRONMENT}"
                       TIMEOUT 300
                       RUN_SERIAL ${alone}
                       # A skip in the test environment's set-up ends
                       # with GoogleTest's PASSED: its "Skipped" counts.
                       SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\];: Skipped")
endforeach()
