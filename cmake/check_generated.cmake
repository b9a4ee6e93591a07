# Runs a generator of committed data and fails when what it writes differs from the committed
# file by a single byte:
#   cmake -DGENERATOR=program -DCOMMITTED=file -DOUTPUT=scratch-file -P check_generated.cmake
# The generator is called as `GENERATOR OUTPUT`.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} ${OUTPUT} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes (see ${OUTPUT}); "
                      "regenerate it and commit the result")
endif()
