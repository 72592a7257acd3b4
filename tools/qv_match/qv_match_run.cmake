# run(OUT args...): qv_match with the arguments; its standard output in OUT. A non-zero
# exit stops the test with qv_match's error output.
function(run out_var)
  execute_process(COMMAND "${QV_MATCH}" ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qv_match ${ARGN} failed (${rc}): ${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()
