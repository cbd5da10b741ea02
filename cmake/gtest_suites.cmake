# Lists the GoogleTest cases of a test executable as CTest tests, run after
# each build of it (cmake -P). A suite is one CTest test, PREFIX<Suite>, run
# as one process; a suite whose name matches ISOLATE (death tests, tests that
# change what the whole process shares) keeps one process per case,
# PREFIX<Suite>.<Case>.
#
#   -DEXE=test executable -DPREFIX=name prefix -DISOLATE=regex
#   -DWORKDIR=working directory -DOUT=file of add_test lines to write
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

function(corvane_emit name filter skip)
  string(REPLACE "\\" "\\\\" name "${name}")
  file(APPEND "${OUT}" "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
       "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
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
      corvane_emit("${PREFIX}${suite}" "${suite}.*" "${suite_skip}")
    endif()
  elseif(line MATCHES "^  ([^ ]+)$")
    # The case is taken before the suite is matched against ISOLATE, whose
    # own groups would replace CMAKE_MATCH_1.
    set(case "${CMAKE_MATCH_1}")
    if(suite MATCHES "${ISOLATE}" AND NOT case MATCHES "^DISABLED_")
      corvane_emit("${PREFIX}${suite}.${case}" "${suite}.${case}" "${case_skip}")
    endif()
  endif()
endforeach()
