# Checks the shell completion of battlelog against `battlelog --help`: that
# bash offers exactly its commands and long options, each command's own
# options, and file names to the commands that read files; and that the zsh
# file names the same commands and options (and, where zsh is installed,
# parses).
#   cmake -DPROGRAM=... -DBASH_COMPLETION=... -DZSH_COMPLETION=... -DWORK_DIR=...
#         -P Completion.cmake
include(${CMAKE_CURRENT_LIST_DIR}/HelpText.cmake)

help_text(${PROGRAM} 20 help)
help_items("${help}" help)

# What bash offers for the words of a command line, the last one being
# completed, into OUT (a list), run in WORK_DIR where a log and a folder wait.
# An empty last word is written EMPTY, since CMake drops empty arguments.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY "${WORK_DIR}/my logs")
file(WRITE "${WORK_DIR}/1v1.log" "")
function(bash_offers out)
  execute_process(
    COMMAND bash -c [=[
      source "$0" || exit 1
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
      [[ ${COMP_WORDS[-1]} == EMPTY ]] && COMP_WORDS[-1]=""
      _battlelog
      printf '%s\n' "${COMPREPLY[@]}"
    ]=] ${BASH_COMPLETION} battlelog ${ARGN}
    WORKING_DIRECTORY ${WORK_DIR}
    OUTPUT_VARIABLE offered ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR errors)
    message(FATAL_ERROR "bash completion failed on '${ARGN}': ${errors}")
  endif()
  string(STRIP "${offered}" offered)
  string(REPLACE "\n" ";" offered "${offered}")
  list(SORT offered)
  set(${out} ${offered} PARENT_SCOPE)
endfunction()

function(long_options out)
  list(FILTER ARGN INCLUDE REGEX "^--")
  list(SORT ARGN)
  set(${out} ${ARGN} PARENT_SCOPE)
endfunction()

bash_offers(first EMPTY)
set(first_commands ${first})
list(FILTER first_commands EXCLUDE REGEX "^-")
long_options(first_options ${first})
long_options(help_long ${help_options})
help_compare("commands" "${help_commands}" "${first_commands}" "bash's completion")
help_compare("long options" "${help_long}" "${first_options}" "bash's completion")

file(READ ${ZSH_COMPLETION} zsh)
foreach(command IN LISTS help_commands)
  bash_offers(options ${command} -)
  long_options(help_long ${help_options_${command}})
  help_compare("long options of ${command}" "${help_long}" "${options}" "bash's completion")

  bash_offers(arguments ${command} EMPTY)
  if(help_files_${command})
    set(expected "1v1.log;my logs")
  else()
    set(expected "")
  endif()
  if(NOT "${arguments}" STREQUAL "${expected}")
    set_property(GLOBAL APPEND_STRING PROPERTY help_mismatches
      "\n  bash completes '${command} ' with '${arguments}' instead of '${expected}'")
  endif()

  string(FIND "${zsh}" "'${command}:" at)
  if(at EQUAL -1)
    set_property(GLOBAL APPEND_STRING PROPERTY help_mismatches
      "\n  command that --help lists and zsh's completion lacks: ${command}")
  endif()
  foreach(option IN LISTS help_options_${command})
    string(FIND "${zsh}" "${option}" at)
    if(at EQUAL -1)
      set_property(GLOBAL APPEND_STRING PROPERTY help_mismatches
        "\n  option of ${command} that --help lists and zsh's completion lacks: ${option}")
    endif()
  endforeach()
endforeach()

find_program(ZSH zsh)
if(ZSH)
  execute_process(COMMAND ${ZSH} -n ${ZSH_COMPLETION} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "zsh cannot parse ${ZSH_COMPLETION}: ${errors}")
  endif()
endif()

help_report("Keep ${BASH_COMPLETION} (_battlelog_options, _battlelog_file_commands) and \
${ZSH_COMPLETION} (commands, and the case of each command) in step with --help.")
