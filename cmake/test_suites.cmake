# Run by CTest for one test program: OR_TEST_PROGRAM, its folder OR_TEST_FOLDER and the list
# file OR_TEST_LIST. Lists the program's suites when the program is newer than the list, then
# adds one test per suite, which runs that suite's cases.
if(NOT EXISTS "${OR_TEST_LIST}" OR "${OR_TEST_PROGRAM}" IS_NEWER_THAN "${OR_TEST_LIST}")
  execute_process(COMMAND "${OR_TEST_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${OR_TEST_FOLDER}" TIMEOUT 60
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${OR_TEST_PROGRAM} failed (${result}):\n"
                        "${listing}${errors}")
  endif()
  # A suite's line starts in the first column and ends its name with a dot; its cases, and any
  # parameter text, are indented.
  string(REGEX MATCHALL "\n[^ \n#]+\\." suite_lines "\n${listing}")
  set(tests "")
  foreach(line IN LISTS suite_lines)
    string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${line}")
    string(APPEND tests
      "add_test([==[${suite}]==] [==[${OR_TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${OR_TEST_FOLDER}]==]"
      " TIMEOUT 900)\n")
  endforeach()
  file(WRITE "${OR_TEST_LIST}" "${tests}")
endif()
include("${OR_TEST_LIST}")
