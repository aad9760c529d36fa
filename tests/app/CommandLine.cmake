# Runs battlelog-viewer with arguments that end it before any window opens
# and checks the exit status and what it prints.
#   cmake -DVIEWER=... -DVERSION=... [-DEMULATOR=wine] -P CommandLine.cmake
set(failures 0)

# expect(NAME STATUS STREAM REGEX ARGS...): STREAM is OUT or ERR.
function(expect name status stream regex)
  execute_process(COMMAND ${EMULATOR} ${VIEWER} ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
  if(stream STREQUAL "OUT")
    set(text "${out}")
    set(other "${err}")
  else()
    set(text "${err}")
    set(other "${out}")
  endif()
  if(NOT result STREQUAL "${status}" OR NOT text MATCHES "${regex}" OR NOT other STREQUAL "")
    message(SEND_ERROR "${name}: status ${result} (expected ${status})\n"
                       "stdout: ${out}\nstderr: ${err}")
  endif()
endfunction()

string(REPLACE "." "\\." version_regex "${VERSION}")
expect(help 0 OUT "^Usage: battlelog-viewer \\[FOLDER \\| LOG\\]\n.*--version" --help)
expect(short_help 0 OUT "^Usage: battlelog-viewer" -h)
expect(version 0 OUT "^battlelog-viewer ${version_regex}\n$" --version)
expect(unknown_long 2 ERR "^battlelog-viewer: unknown option '--bogus'\nTry 'battlelog-viewer --help'\\.\n$" --bogus)
expect(unknown_short 2 ERR "unknown option '-x'" -x)
expect(unknown_before_path 2 ERR "unknown option '--fast'" /tmp --fast)
expect(two_paths 2 ERR "more than one folder or log" /tmp /var)
expect(missing_path 1 ERR "no such folder or file: /nowhere/at/all\n$" /nowhere/at/all)
# Said whole, whatever the system's code page.
expect(missing_unicode_path 1 ERR "no such folder or file: /nowhere/Þórir Zoë Łódź 日本\n$"
  "/nowhere/Þórir Zoë Łódź 日本")
expect(dash_path 1 ERR "no such folder or file: --bogus" -- --bogus)
expect(battles_without_folder 2 ERR "--battles needs a FOLDER" --battles)
expect(battles_on_missing 1 ERR "no such folder: /nowhere/at/all\n$" --battles /nowhere/at/all)

# What stands at a path that is no folder or log is named, not taken for a
# missing one; Linux only (a FIFO; Wine has no /dev/zero of its own).
if(NOT EMULATOR AND CMAKE_HOST_UNIX)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/command-line-paths)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  file(WRITE ${work}/a.log "")
  expect(battles_on_a_log 1 ERR "not a folder: .*/a\\.log\n$" --battles ${work}/a.log)
  expect(device 1 ERR "neither a folder nor a regular file .*: /dev/zero\n$" /dev/zero)
  execute_process(COMMAND mkfifo ${work}/fifo RESULT_VARIABLE made)
  if(made EQUAL 0)
    expect(fifo 1 ERR "neither a folder nor a regular file .*: .*/fifo\n$" ${work}/fifo)
  endif()
  # A folder that may not be read, for a user the system holds to that.
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    file(MAKE_DIRECTORY ${work}/locked)
    file(CHMOD ${work}/locked PERMISSIONS OWNER_WRITE)
    expect(unreadable_folder 1 ERR "cannot read the folder .*/locked: Permission denied\n$"
      ${work}/locked)
    file(CHMOD ${work}/locked PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
  file(REMOVE_RECURSE ${work})
endif()
