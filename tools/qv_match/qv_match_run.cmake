# Shared by the qv_match test scripts: run(out_var ARGS...) runs qv_match with the
# arguments and puts its output in out_var; a failing run stops the test with its error.
function(run out_var)
  execute_process(COMMAND "${QV_MATCH}" ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qv_match ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()
