# Checks that a manual page documents exactly the commands and options that
# its program's --help lists.
#   cmake -DPROGRAM=... -DPAGE=....1.in -DWORK_DIR=... -P ManPage.cmake
# The page's commands are the .TP items under .SH COMMANDS (an item that
# starts with an option belongs to the command above it); its options are
# the options in the .TP items under .SH OPTIONS.
include(${CMAKE_CURRENT_LIST_DIR}/HelpText.cmake)

file(MAKE_DIRECTORY ${WORK_DIR})
help_text(${PROGRAM} 30 help QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=${WORK_DIR} HOME=${WORK_DIR})
if(help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help did not answer within 30 seconds")
endif()
help_items("${help}" help)

file(STRINGS ${PAGE} lines)
set(page_commands)
set(page_options)
set(section "")
set(command "")
set(tag_next FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.SH +\"?([^\"]*)\"?$")
    set(section ${CMAKE_MATCH_1})
    set(command "")
  elseif(line MATCHES "^\\.TP")
    set(tag_next TRUE)
  elseif(tag_next)
    set(tag_next FALSE)
    # The tag as it reads: no macro name, font changes, quotes or escapes.
    string(REGEX REPLACE "^\\.[A-Z]+ +" "" tag "${line}")
    string(REGEX REPLACE "\\\\f[BIRP]" "" tag "${tag}")
    string(REPLACE "\\-" "-" tag "${tag}")
    string(REPLACE "\"" "" tag "${tag}")
    help_option_words("${tag}" words)
    if(section STREQUAL "COMMANDS")
      if(tag MATCHES "^([a-z][-a-z0-9]*)")
        set(command ${CMAKE_MATCH_1})
        list(APPEND page_commands ${command})
        set(page_options_${command} ${words})
      elseif(command)
        list(APPEND page_options_${command} ${words})
      endif()
    elseif(section STREQUAL "OPTIONS")
      list(APPEND page_options ${words})
    endif()
  endif()
endforeach()

get_filename_component(page_name ${PAGE} NAME)
help_compare("commands" "${help_commands}" "${page_commands}" ${page_name})
help_compare("options" "${help_options}" "${page_options}" ${page_name})
foreach(command IN LISTS help_commands)
  help_compare("options of ${command}" "${help_options_${command}}"
               "${page_options_${command}}" ${page_name})
endforeach()
help_report("Describe each command in a .TP item under .SH COMMANDS of ${PAGE} \
(its options as .TP items after it) and each other option under .SH OPTIONS, \
as --help lists them.")
