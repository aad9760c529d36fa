# Build options shared by every target of the project, and the project's own
# facts (version, licence, application id) for the code to print.
#
# A new target gets the warnings and sanitizers with one line:
#
#   target_link_libraries(NAME PRIVATE battlelog_options)
#
# battlelog_check_options(), called at the end of the top-level
# CMakeLists.txt, stops the configure step naming any target that lacks it.

add_library(battlelog_options INTERFACE)
if(MSVC)
  target_compile_options(battlelog_options INTERFACE /W4 $<$<BOOL:${BATTLELOG_WERROR}>:/WX>)
else()
  # For C++ alone: the Windows programs' resource scripts go through windres.
  target_compile_options(battlelog_options INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wpedantic;$<$<BOOL:${BATTLELOG_WERROR}>:-Werror>>")
  # The program's own code also names nothing twice in one scope: a name that
  # hides another has hidden faults before. The condition is the target that
  # links battlelog_options, so tests, tools and benchmarks go without.
  target_compile_options(battlelog_options INTERFACE
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<PATH:IS_PREFIX,${PROJECT_SOURCE_DIR}/src,$<TARGET_PROPERTY:SOURCE_DIR>>>:-Wshadow>)
endif()
if(BATTLELOG_SANITIZE)
  target_compile_options(battlelog_options INTERFACE
    "$<$<COMPILE_LANGUAGE:CXX>:-fsanitize=address,undefined;-fno-omit-frame-pointer;-fno-sanitize-recover=undefined>")
  target_link_options(battlelog_options INTERFACE -fsanitize=address,undefined)
endif()
if(BATTLELOG_SANITIZE_THREAD)
  target_compile_options(battlelog_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(battlelog_options INTERFACE -fsanitize=thread)
endif()

# ProjectInfo.h: the version, licence and application id, written from
# project() and the variables below so that --version, About, the packages
# and the metainfo cannot disagree.
set(BATTLELOG_APP_ID "io.github.battlelogviewer.BattleLogViewer")
set(BATTLELOG_APP_NAME "Battle Log Viewer")
set(BATTLELOG_LICENSE "MIT")
set(BATTLELOG_AUTHORS "The Battle Log Viewer authors")
# The day this version was released, for the metainfo and the packages'
# changelog; change it with the version in project().
set(BATTLELOG_RELEASE_DATE "2026-12-22")
string(SUBSTRING ${BATTLELOG_RELEASE_DATE} 0 4 BATTLELOG_COPYRIGHT_YEAR)
set(BATTLELOG_HOMEPAGE "https://github.com/battlelogviewer/battlelogviewer")
set(BATTLELOG_SCREENSHOT_URL
    "https://raw.githubusercontent.com/battlelogviewer/battlelogviewer/main/docs/screenshot.png")
set(BATTLELOG_MAINTAINER "${BATTLELOG_AUTHORS} <battlelogviewer@users.noreply.github.com>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ProjectInfo.h.in
               ${PROJECT_BINARY_DIR}/generated/ProjectInfo.h @ONLY)
add_library(project_info INTERFACE)
target_include_directories(project_info INTERFACE ${PROJECT_BINARY_DIR}/generated)

# Fails the configure step for any library or executable defined under DIR
# (and its subfolders) that does not link battlelog_options. Sources from
# outside the project (GoogleTest in a cross build) keep their own options.
function(battlelog_check_options dir)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE inside)
  if(NOT inside)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT "battlelog_options" IN_LIST links)
        message(FATAL_ERROR "Target ${target} (in ${dir}) does not get the project's warnings and "
                            "sanitizers; add:\n  target_link_libraries(${target} PRIVATE battlelog_options)")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    battlelog_check_options(${subdir})
  endforeach()
endfunction()
