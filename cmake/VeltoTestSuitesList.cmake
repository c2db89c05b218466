# Read by ctest for each test program (see VeltoTestSuites.cmake): lists the program's suites
# when the program is newer than the saved list, then adds one entry per suite.
if(NOT EXISTS "${VELTO_SUITES_PROGRAM}")
  get_filename_component(velto_suites_name "${VELTO_SUITES_PROGRAM}" NAME)
  # An entry that fails, naming what was not built, rather than a run that quietly lacks it.
  add_test("${velto_suites_name}_NOT_BUILT" "${VELTO_SUITES_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${VELTO_SUITES_LIST}" OR "${VELTO_SUITES_PROGRAM}" IS_NEWER_THAN "${VELTO_SUITES_LIST}")
  execute_process(COMMAND "${VELTO_SUITES_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${VELTO_SUITES_DIRECTORY}" TIMEOUT 60
                  OUTPUT_VARIABLE velto_suites_output ERROR_VARIABLE velto_suites_errors
                  RESULT_VARIABLE velto_suites_result)
  if(NOT velto_suites_result EQUAL 0)
    get_filename_component(velto_suites_name "${VELTO_SUITES_PROGRAM}" NAME)
    message(WARNING "${velto_suites_name} --gtest_list_tests failed (${velto_suites_result}):\n"
                    "${velto_suites_output}${velto_suites_errors}")
    file(REMOVE "${VELTO_SUITES_LIST}")
    # The listing again as a failing entry, so the run reports it.
    add_test("${velto_suites_name}_LISTING_FAILED" "${VELTO_SUITES_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."),
  # case lines are indented.
  string(REPLACE ";" "\\;" velto_suites_output "${velto_suites_output}")
  string(REPLACE "\n" ";" velto_suites_lines "${velto_suites_output}")
  set(velto_suites "")
  foreach(line IN LISTS velto_suites_lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_")
        list(APPEND velto_suites "${suite}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES velto_suites)
  string(REPLACE ";" "\n" velto_suites_text "${velto_suites}")
  file(WRITE "${VELTO_SUITES_LIST}" "${velto_suites_text}\n")
endif()

file(STRINGS "${VELTO_SUITES_LIST}" velto_suites)
foreach(suite IN LISTS velto_suites)
  add_test("${suite}" "${VELTO_SUITES_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${VELTO_SUITES_DIRECTORY}"
                       TIMEOUT "${VELTO_SUITES_TIMEOUT}")
  if(VELTO_SUITES_ENVIRONMENT)
    set_tests_properties("${suite}" PROPERTIES ENVIRONMENT "${VELTO_SUITES_ENVIRONMENT}")
  endif()
  # The long suites' costs start them first when ctest has measured none itself.
  foreach(cost IN LISTS VELTO_SUITES_COSTS)
    if(cost MATCHES "^(.+)=([0-9.]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
      set_tests_properties("${suite}" PROPERTIES COST "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endforeach()
