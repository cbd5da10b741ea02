# Lists the GoogleTest cases of a test executable as CTest tests, run after
# each build of it (cmake -P). A suite is one CTest test, PREFIX<Suite>, run
# as one process; a suite whose name matches ISOLATE (death tests, tests that
# change what the whole process shares) keeps one process per case,
# PREFIX<Suite>.<Case>. Each takes one "cpu" slot of the run's resources
# (scripts/test) unless its suite matches WAITS: suites that mostly wait on
# timers and sockets run beside the busy ones. A test named in COSTS
# (name=seconds, separated by commas) has that COST.
#
#   -DEXE=test executable -DPREFIX=name prefix -DISOLATE=regex -DWAITS=regex
#   -DCOSTS=list -DWORKDIR=working directory -DOUT=file of add_test lines to write
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# A case that passes on its own is skipped when GoogleTest says so; a suite
# is skipped when none of its cases ran: none passed and some were skipped
# (GoogleTest lists the skipped right after the passed). A suite whose one
# case failed passed none either, and fails.
set(case_skip "\\[  SKIPPED \\]")
set(suite_skip "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\]")

function(corvane_emit name filter skip suite)
  string(REPLACE "\\" "\\\\" name "${name}")
  set(resources "RESOURCE_GROUPS cpu:1 ")
  if(NOT WAITS STREQUAL "" AND suite MATCHES "${WAITS}")
    set(resources "")
  endif()
  string(REPLACE "," ";" costs "${COSTS}")
  foreach(entry IN LISTS costs)
    if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL name)
      string(APPEND resources "COST ${CMAKE_MATCH_2} ")
    endif()
  endforeach()
  file(APPEND "${OUT}" "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
       "set_tests_properties([==[${name}]==] PROPERTIES ${resources}WORKING_DIRECTORY [==[${WORKDIR}]==] "
       "SKIP_REGULAR_EXPRESSION [==[${skip}]==])\n")
endfunction()

file(WRITE "${OUT}" "")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "${ISOLATE}")
      corvane_emit("${PREFIX}${suite}" "${suite}.*" "${suite_skip}" "${suite}")
    endif()
  elseif(line MATCHES "^  ([^ ]+)$")
    # The case is taken before the suite is matched against ISOLATE, whose
    # own groups would replace CMAKE_MATCH_1.
    set(case "${CMAKE_MATCH_1}")
    if(suite MATCHES "${ISOLATE}" AND NOT case MATCHES "^DISABLED_")
      corvane_emit("${PREFIX}${suite}.${case}" "${suite}.${case}" "${case_skip}" "${suite}")
    endif()
  endif()
endforeach()
