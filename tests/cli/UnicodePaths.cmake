# `battlelog list`, `stats` and `export` over a folder and logs whose names go beyond ASCII
# ("Þórir Zoë Łódź 日本"), with the cache in a folder named so too (on Linux XDG_CACHE_HOME; under
# Wine the prefix's user profile, which scripts/windows.sh names so): every log is found and read,
# the cache opens, the export lands in the folder named, nothing is made under a name of another
# code page, and on Windows every path written has "\" only.
#
# Variables: BATTLELOG, SOURCE_DIR, WORK_DIR; EMULATOR, when set, runs the program (Wine).
cmake_minimum_required(VERSION 3.25)

set(name "Þórir Zoë Łódź 日本")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY "${WORK_DIR}/${name}")
set(logs "Łódź 2v2.log" "Zoë 1v1.log" "日本 4v4.log" "Þórir custom.log")
set(samples 2v2 1v1 4v4 custom-vs-ai)
foreach(log sample IN ZIP_LISTS logs samples)
  file(COPY_FILE ${SOURCE_DIR}/samples/${sample}.log "${WORK_DIR}/${name}/${log}")
endforeach()
if(EMULATOR)
  set(sep "\\")
else()
  set(sep "/")
endif()

set(failures "")
# run(OUT ARGS...): runs battlelog in WORK_DIR with ARGS; its standard output in OUT. A status other
# than 0, or anything on standard error, is a failure.
function(run out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "XDG_CACHE_HOME=${WORK_DIR}/${name} cache" COLUMNS=200
      ${EMULATOR} ${BATTLELOG} ${ARGN}
    WORKING_DIRECTORY ${WORK_DIR}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    string(APPEND failures "battlelog ${ARGN}: status ${status}\n${errors}\n")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

function(fail what)
  set(failures "${failures}${what}\n" PARENT_SCOPE)
endfunction()

# The folder: four logs, each named whole.
run(listed list --format json "${name}")
string(REGEX MATCHALL "\"file\":\"[^\"]*\"" files "${listed}")
list(LENGTH files count)
if(NOT (count EQUAL 4))
  fail("list \"${name}\" gave ${count} logs, not 4:\n${listed}")
endif()
foreach(log IN LISTS logs)
  string(FIND "${listed}" "${log}" at)
  if(NOT (at GREATER -1))
    fail("list \"${name}\" left out ${log}")
  endif()
endforeach()
if(EMULATOR)
  # JSON writes "\" as "\\".
  foreach(file IN LISTS files)
    if(file MATCHES "/")
      fail("a path with \"/\": ${file}")
    endif()
    string(FIND "${file}" "${name}\\\\" at)
    if(NOT (at GREATER -1))
      fail("a path without the folder and one \"\\\": ${file}")
    endif()
  endforeach()
endif()

# One log named by its path.
run(one list --format csv "${name}${sep}Zoë 1v1.log")
string(FIND "${one}" "Zoë 1v1.log" at)
if(NOT (at GREATER -1))
  fail("list \"${name}${sep}Zoë 1v1.log\" did not list it:\n${one}")
endif()

# Statistics over the folder: the players of the four logs.
run(stats stats --by map --format csv "${name}")
string(REGEX MATCHALL "\r?\n" rows "${stats}")
list(LENGTH rows row_count)
if(NOT (row_count GREATER 1))
  fail("stats --by map \"${name}\" gave no rows:\n${stats}")
endif()

# An export into a new folder named beyond ASCII.
set(out "Zoë out")
run(exported export --csv "${out}" "${name}")
foreach(table battles players units)
  if(NOT (EXISTS "${WORK_DIR}/${out}/${table}.csv"))
    fail("export --csv \"${out}\" wrote no ${table}.csv")
  endif()
endforeach()
if(EXISTS "${WORK_DIR}/${out}/battles.csv")
  file(READ "${WORK_DIR}/${out}/battles.csv" battles)
  foreach(log IN LISTS logs)
    string(FIND "${battles}" "${log}" at)
    if(NOT (at GREATER -1))
      fail("battles.csv left out ${log}")
    endif()
  endforeach()
  if(EMULATOR)
    string(REGEX MATCHALL "[^,\r\n]*${name}[^,\r\n]*" paths "${battles}")
    foreach(path IN LISTS paths)
      if(path MATCHES "/")
        fail("battles.csv has a path with \"/\": ${path}")
      endif()
    endforeach()
  endif()
endif()

# Nothing beside what was asked for: no folder named in another code page.
file(GLOB made RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
list(SORT made)
set(expected "${name}" "${name} cache" "${out}")
if(EMULATOR)
  list(REMOVE_ITEM made "${name} cache") # Windows keeps the cache in the profile
  list(REMOVE_ITEM expected "${name} cache")
endif()
list(SORT expected)
if(NOT (made STREQUAL expected))
  fail("the work folder holds [${made}], not [${expected}]")
endif()

# Under Wine: the cache in the profile's AppData\Local, and no stray folder in C:\users.
if(EMULATOR AND DEFINED ENV{WINEPREFIX})
  file(GLOB users RELATIVE $ENV{WINEPREFIX}/drive_c/users $ENV{WINEPREFIX}/drive_c/users/*)
  file(GLOB caches $ENV{WINEPREFIX}/drive_c/users/*/AppData/Local/battlelog/battles.sqlite)
  if(NOT (caches))
    fail("no cache in a profile's AppData\\Local\\battlelog of [${users}]")
  endif()
  foreach(user IN LISTS users)
    if(user MATCHES "Ã|Å")
      fail("a stray folder C:\\users\\${user}")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "list, stats and export over \"${name}\": every log, its own names, one separator")
