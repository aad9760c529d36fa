# Writes logs with battlelog-gen under several options and line ends, checks
# that battlelog json reads every one as valid, and that a seed gives the same
# bytes twice. A clan's pooled folder holds the count of logs in members'
# subfolders, with copies of one battle in several of them that differ in
# their date and time alone.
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
  file(GLOB_RECURSE logs ${WORK_DIR}/${folder}/*.log)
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

generate(clan --count 60 --seed 11 --clan 6 --players 2-6 --units 2-4 --men 5-10)
all_valid(clan)
file(GLOB_RECURSE logs RELATIVE ${WORK_DIR}/clan ${WORK_DIR}/clan/*.log)
list(LENGTH logs count)
if(NOT count EQUAL 60)
  message(FATAL_ERROR "--clan --count 60 wrote ${count} logs")
endif()
set(copies 0)
set(battles "")
foreach(log IN LISTS logs)
  file(READ ${WORK_DIR}/clan/${log} text)
  string(REGEX MATCH "Date:: [^\r\n]*[\r\n]+Time:: [^\r\n]*" stamp "${text}")
  string(REPLACE "${stamp}" "" rest "${text}")
  string(SHA1 battle "${rest}")
  get_filename_component(member ${log} DIRECTORY)
  if(DEFINED seen_${battle})
    # A copy: another member's, with his own clock.
    if(seen_${battle} STREQUAL member OR stamp_${battle} STREQUAL stamp)
      message(FATAL_ERROR "${log} is a copy of a log in ${seen_${battle}} with the same folder or clock")
    endif()
    math(EXPR copies "${copies} + 1")
  else()
    set(seen_${battle} ${member})
    set(stamp_${battle} "${stamp}")
    list(APPEND battles ${battle})
  endif()
endforeach()
list(LENGTH battles distinct)
if(copies LESS 10 OR distinct LESS 10)
  message(FATAL_ERROR "60 logs of a clan held ${distinct} battles and ${copies} copies")
endif()
generate(clan-again --count 60 --seed 11 --clan 6 --players 2-6 --units 2-4 --men 5-10)
foreach(log IN LISTS logs)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
      ${WORK_DIR}/clan/${log} ${WORK_DIR}/clan-again/${log}
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "seed 11 gave different bytes for the clan's ${log} on a second run")
  endif()
endforeach()
