# Reads what a program's --help lists, for the checks that hold the manual
# pages and the shell completion to it.
#
# help_items(TEXT PREFIX) sets, in the caller's scope:
#   PREFIX_commands        the first word of each item under "Commands:"
#   PREFIX_options         the options of the items under any other heading
#                          ("Options:"), such as --help or -h
#   PREFIX_options_CMD     the options named on command CMD's item, or on
#                          deeper indented lines under it that start with -
#   PREFIX_files_CMD       TRUE when CMD's item names an argument in capitals
#                          (FILE..., FOLDER), that is, it reads files
# An item is a line indented as the first one under its heading; its term is
# the text before the first gap of two spaces.

# The options (-x, --long-name) named in TEXT, into OUT.
function(help_option_words text out)
  string(REGEX MATCHALL "(^|[^-A-Za-z0-9])--?[A-Za-z][-A-Za-z0-9]*" found "${text}")
  set(words)
  foreach(word IN LISTS found)
    string(REGEX REPLACE "^[^-]" "" word "${word}")
    list(APPEND words ${word})
  endforeach()
  set(${out} ${words} PARENT_SCOPE)
endfunction()

macro(help_items text prefix)
  string(REPLACE ";" "," _help_text "${text}")
  string(REPLACE "\n" ";" _help_lines "${_help_text}")
  set(${prefix}_commands)
  set(${prefix}_options)
  set(_help_section "")
  set(_help_indent -1)
  set(_help_command "")
  foreach(_help_line IN LISTS _help_lines)
    if(_help_line MATCHES "^([A-Za-z][A-Za-z ]*):$")
      set(_help_section ${CMAKE_MATCH_1})
      set(_help_indent -1)
      set(_help_command "")
    elseif(_help_line MATCHES "^( +)([^ ].*)$")
      string(LENGTH "${CMAKE_MATCH_1}" _help_at)
      string(REGEX REPLACE "  .*$" "" _help_term "${CMAKE_MATCH_2}")
      if(_help_indent EQUAL -1)
        set(_help_indent ${_help_at})
      endif()
      help_option_words("${_help_term}" _help_words)
      if(_help_section STREQUAL "Commands")
        if(_help_at EQUAL _help_indent AND _help_term MATCHES "^([a-z][-a-z0-9]*)(.*)$")
          set(_help_command ${CMAKE_MATCH_1})
          list(APPEND ${prefix}_commands ${_help_command})
          set(${prefix}_options_${_help_command} ${_help_words})
          set(${prefix}_files_${_help_command} FALSE)
          if(CMAKE_MATCH_2 MATCHES "[A-Z][A-Z]")
            set(${prefix}_files_${_help_command} TRUE)
          endif()
        elseif(_help_at GREATER _help_indent AND _help_command AND _help_term MATCHES "^-")
          list(APPEND ${prefix}_options_${_help_command} ${_help_words})
        endif()
      elseif(_help_section AND _help_at EQUAL _help_indent)
        list(APPEND ${prefix}_options ${_help_words})
      endif()
    elseif(NOT _help_line STREQUAL "")
      # Prose at the margin ends the lists.
      set(_help_section "")
    endif()
  endforeach()
endmacro()

# Runs PROGRAM --help (with the environment in ENV, a list of NAME=VALUE)
# into OUT; stops the script with an error when it fails, and sets OUT to
# "" when it does not answer within SECONDS, as a viewer that opens its
# window instead.
function(help_text program seconds out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} ${program} --help
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT ${seconds})
  if(result MATCHES "timeout|Process terminated")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --help failed (${result}): ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Records, for help_report(), what is in HELP_LIST and not in OTHER_LIST
# and the other way round: WHAT names the items, OTHER where the second list
# comes from.
function(help_compare what help_list other_list other)
  set(missing ${help_list})
  set(extra ${other_list})
  if(other_list)
    list(REMOVE_ITEM missing ${other_list})
  endif()
  if(help_list)
    list(REMOVE_ITEM extra ${help_list})
  endif()
  set(report "")
  if(missing)
    string(APPEND report "\n  ${what} that --help lists and ${other} lacks: ${missing}")
  endif()
  if(extra)
    string(APPEND report "\n  ${what} that ${other} has and --help does not list: ${extra}")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY help_mismatches "${report}")
endfunction()

# Fails with every difference recorded, and ADVICE on how to mend them.
function(help_report advice)
  get_property(mismatches GLOBAL PROPERTY help_mismatches)
  if(mismatches)
    message(FATAL_ERROR "${mismatches}\n${advice}")
  endif()
endfunction()
