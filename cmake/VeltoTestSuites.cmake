# One ctest entry per GoogleTest suite of a test program: the program runs once per suite with
# --gtest_filter=<suite>.*, so a run starts a few hundred processes rather than one per case
# (a process start loads about a hundred shared libraries and brings the runtime up: most of
# what a short case costs). The suites are listed by the program itself when ctest starts, again
# only after the program was rebuilt.
#
# velto_add_test_suites(<target> TIMEOUT seconds [ENVIRONMENT values...])
# A suite named in VELTO_SUITE_COSTS (Suite=seconds entries) gets that ctest COST.
function(velto_add_test_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    message(FATAL_ERROR "velto_add_test_suites(${target}): TIMEOUT is required")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(VELTO_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(VELTO_SUITES_LIST [==[${list_file}]==])
set(VELTO_SUITES_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(VELTO_SUITES_TIMEOUT [==[${ARG_TIMEOUT}]==])
set(VELTO_SUITES_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
set(VELTO_SUITES_COSTS [==[${VELTO_SUITE_COSTS}]==])
include([==[${VELTO_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

set(VELTO_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/VeltoTestSuitesList.cmake")
