# Runs `battlelog json samples/SAMPLE.log` from the source folder, so that the
# "file" key reads samples/SAMPLE.log, and compares its output byte for byte
# with golden/SAMPLE.jsonl (MODE=check) or rewrites that file (MODE=update).
#
# Variables: BATTLELOG, SOURCE_DIR, GOLDEN_DIR, WORK_DIR, SAMPLE, MODE; EMULATOR, when set,
# runs the program (Wine for the Windows build).
cmake_minimum_required(VERSION 3.25)

set(golden ${GOLDEN_DIR}/${SAMPLE}.jsonl)
file(MAKE_DIRECTORY ${WORK_DIR})
set(actual ${WORK_DIR}/${SAMPLE}.jsonl)

execute_process(
  COMMAND ${EMULATOR} ${BATTLELOG} json samples/${SAMPLE}.log
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_FILE ${actual}
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "battlelog json samples/${SAMPLE}.log exited with ${status}:\n${errors}")
endif()

if(MODE STREQUAL "update")
  file(COPY_FILE ${actual} ${golden} ONLY_IF_DIFFERENT)
  message(STATUS "golden/${SAMPLE}.jsonl is up to date")
  return()
endif()

if(NOT EXISTS ${golden})
  message(FATAL_ERROR "No golden file ${golden}; build the target update-cli-golden to write it.")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${golden} ${actual}
  RESULT_VARIABLE differs)
if(differs)
  # One JSON line per log is unreadable as a diff: show it one value a line.
  find_program(JQ jq)
  find_program(DIFF diff)
  if(JQ AND DIFF)
    execute_process(COMMAND ${JQ} . ${golden} OUTPUT_FILE ${actual}.expected.txt)
    execute_process(COMMAND ${JQ} . ${actual} OUTPUT_FILE ${actual}.actual.txt)
    execute_process(COMMAND ${DIFF} -u ${actual}.expected.txt ${actual}.actual.txt)
  else()
    message("(install jq and diff to see the difference)")
  endif()
  message(FATAL_ERROR "battlelog json samples/${SAMPLE}.log differs from golden/${SAMPLE}.jsonl "
    "(output kept in ${actual}). "
    "If the change is meant, build the target update-cli-golden and commit the golden files.")
endif()
