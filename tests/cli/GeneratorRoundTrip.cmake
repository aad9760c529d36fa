# Writes logs with battlelog-gen under several options and line ends, checks
# that battlelog json reads every one as valid, and that a seed gives the same
# bytes twice.
#
# Variables: GENERATOR, BATTLELOG, WORK_DIR; EMULATOR, when set, runs both programs (Wine for
# the Windows build).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})

function(generate folder)
  execute_process(COMMAND ${EMULATOR} ${GENERATOR} --quiet --output ${WORK_DIR}/${folder} ${ARGN}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "battlelog-gen ${ARGN} exited with ${status}: ${errors}")
  endif()
endfunction()

function(all_valid folder)
  file(GLOB logs ${WORK_DIR}/${folder}/*.log)
  list(LENGTH logs count)
  if(count EQUAL 0)
    message(FATAL_ERROR "battlelog-gen wrote nothing into ${folder}")
  endif()
  execute_process(COMMAND ${EMULATOR} ${BATTLELOG} json ${logs}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "logs in ${folder} are not all valid (${status}):\n${errors}")
  endif()
  string(REGEX MATCHALL "\n" ends "${out}")
  list(LENGTH ends lines)
  if(NOT lines EQUAL count)
    message(FATAL_ERROR "${count} logs in ${folder} gave ${lines} lines of JSON")
  endif()
endfunction()

generate(defaults --count 20 --seed 5)
all_valid(defaults)
generate(lf --count 5 --seed 6 --line-ends lf)
all_valid(lf)
generate(cr --count 5 --seed 7 --line-ends cr)
all_valid(cr)
generate(extremes-small --count 5 --seed 8 --players 2 --units 1 --men 1)
all_valid(extremes-small)
generate(extremes-large --count 1 --seed 9 --players 16 --units 100 --men 250)
all_valid(extremes-large)

generate(again --count 20 --seed 5)
foreach(n 0001 0010 0020)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
      ${WORK_DIR}/defaults/battle-${n}.log ${WORK_DIR}/again/battle-${n}.log
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "seed 5 gave different bytes for battle-${n}.log on a second run")
  endif()
endforeach()
