# Checks a program's shell completion against its --help: that bash offers
# exactly its commands and long options, each command's own options, and
# file names to the commands that read files (or, for a program without
# commands, as its first argument); and that the zsh file names the same
# commands and options (and, where zsh is installed, parses).
#   cmake -DPROGRAM=... -DFUNCTION=(bash completion function)
#         -DBASH_COMPLETION=... -DZSH_COMPLETION=... -DWORK_DIR=... -P Completion.cmake
include(${CMAKE_CURRENT_LIST_DIR}/HelpText.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY "${WORK_DIR}/my logs")
file(WRITE "${WORK_DIR}/1v1.log" "")
help_text(${PROGRAM} 30 help QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=${WORK_DIR} HOME=${WORK_DIR})
if(help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help did not answer within 30 seconds")
endif()
get_filename_component(name ${PROGRAM} NAME)
help_items("${help}" help)

# What bash offers for the words of a command line, the last one being
# completed, into OUT (a list), run in WORK_DIR where a log and a folder wait.
# An empty last word is written EMPTY, since CMake drops empty arguments.
function(bash_offers out)
  execute_process(
    COMMAND bash -c [=[
      source "$0" || exit 1
      function=$1
      shift
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
      [[ ${COMP_WORDS[-1]} == EMPTY ]] && COMP_WORDS[-1]=""
      "$function"
      printf '%s\n' "${COMPREPLY[@]}"
    ]=] ${BASH_COMPLETION} ${FUNCTION} ${name} ${ARGN}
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
bash_offers(first_options -)
long_options(help_long ${help_options})
help_compare("long options" "${help_long}" "${first_options}" "bash's completion")
if(help_commands)
  list(FILTER first EXCLUDE REGEX "^-")
  help_compare("commands" "${help_commands}" "${first}" "bash's completion")
elseif(NOT "${first}" STREQUAL "1v1.log;my logs")
  set_property(GLOBAL APPEND_STRING PROPERTY help_mismatches
    "\n  bash completes '${name} ' with '${first}' instead of file names")
endif()

file(READ ${ZSH_COMPLETION} zsh)
foreach(option IN LISTS help_long)
  string(FIND "${zsh}" "${option}[" at)
  if(at EQUAL -1)
    set_property(GLOBAL APPEND_STRING PROPERTY help_mismatches
      "\n  option that --help lists and zsh's completion lacks: ${option}")
  endif()
endforeach()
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

help_report("Keep ${BASH_COMPLETION} and ${ZSH_COMPLETION} in step with --help.")
