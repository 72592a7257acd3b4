# Shared by the qv_match test scripts: run(out_var ARGS...) runs qv_match with the
# arguments and puts its output in out_var; a failing run stops the test with its error.
function(run out_var)
  execute_process(COMMAND "${QV_MATCH}" ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qv_match ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# expect_refused(PATTERN ARGS...): qv_match with the arguments must end with a non-zero
# code and an error line matching PATTERN.
function(expect_refused pattern)
  execute_process(COMMAND "${QV_MATCH}" ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(rc EQUAL 0 OR NOT err MATCHES "${pattern}")
    message(FATAL_ERROR "qv_match ${ARGN} must be refused with one line (rc ${rc}): ${err}")
  endif()
endfunction()
