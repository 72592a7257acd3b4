# Packs FOLDER with PACKER into OUTPUT and compares the result with GOLDEN.
execute_process(COMMAND ${PACKER} ${FOLDER} ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vexopack failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${GOLDEN} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "vexopack output ${OUTPUT} differs from ${GOLDEN}")
endif()
