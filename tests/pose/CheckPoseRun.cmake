# Runs sorvelin-pose once and checks the run: cmake -DTOOL=... -DARGS=a|b -DEXIT=n
# [-DOUT=regex] [-DERR=regex] [-DJSON_VALIDATOR=python] [-DWORK=file] -P CheckPoseRun.cmake
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND "${TOOL}" ${arguments}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(shown "sorvelin-pose ${arguments}\n--- stdout\n${output}--- stderr\n${errors}")
if(NOT result STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit status ${result}, expected ${EXIT}\n${shown}")
endif()
if(NOT "${OUT}" STREQUAL "" AND NOT output MATCHES "${OUT}")
  message(FATAL_ERROR "stdout does not match '${OUT}'\n${shown}")
endif()
if(NOT "${ERR}" STREQUAL "" AND NOT errors MATCHES "${ERR}")
  message(FATAL_ERROR "stderr does not match '${ERR}'\n${shown}")
endif()
if(NOT "${JSON_VALIDATOR}" STREQUAL "")
  file(WRITE "${WORK}" "${output}")
  execute_process(COMMAND "${JSON_VALIDATOR}" -m json.tool "${WORK}"
    RESULT_VARIABLE valid OUTPUT_QUIET ERROR_VARIABLE complaint)
  if(NOT valid EQUAL 0)
    message(FATAL_ERROR "stdout is not JSON: ${complaint}\n${shown}")
  endif()
endif()
