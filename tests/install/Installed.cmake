# Installs the build into a fresh folder and checks what a desktop reads
# there: the desktop entry and the metainfo pass their validators, the
# entry's program and icon are installed, and every PNG icon has the size
# its folder names.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DAPP_ID=... -DVIEWER=ON|OFF -P Installed.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/usr
  OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()
set(share ${WORK_DIR}/usr/share)

set(expected
  bin/battlelog
  share/man/man1/battlelog.1.gz
  share/bash-completion/completions/battlelog
  share/zsh/vendor-completions/_battlelog
  share/doc/battlelog/copyright
  share/doc/battlelog/changelog.gz)
if(VIEWER)
  list(APPEND expected
    bin/battlelog-viewer
    share/man/man1/battlelog-viewer.1.gz
    share/applications/${APP_ID}.desktop
    share/metainfo/${APP_ID}.metainfo.xml
    share/icons/hicolor/scalable/apps/${APP_ID}.svg
    share/doc/battlelog-viewer/copyright)
  foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  endforeach()
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${WORK_DIR}/usr/${file})
    message(FATAL_ERROR "Not installed: ${file}")
  endif()
endforeach()
if(NOT VIEWER)
  return()
endif()

# Each PNG's IHDR chunk, after the 8-byte signature, starts with its width
# and height.
file(GLOB_RECURSE pngs ${share}/icons/*.png)
foreach(png IN LISTS pngs)
  string(REGEX MATCH "/([0-9]+)x([0-9]+)/apps/" folder ${png})
  file(READ ${png} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT width EQUAL CMAKE_MATCH_1 OR NOT height EQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "${png} is ${width}x${height}: run scripts/draw-icons.sh")
  endif()
endforeach()

set(desktop ${share}/applications/${APP_ID}.desktop)
file(STRINGS ${desktop} exec REGEX "^Exec=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
if(NOT EXISTS ${WORK_DIR}/usr/bin/${exec})
  message(FATAL_ERROR "The desktop entry runs ${exec}, which is not installed")
endif()
file(STRINGS ${desktop} icon REGEX "^Icon=")
if(NOT icon STREQUAL "Icon=${APP_ID}")
  message(FATAL_ERROR "The desktop entry's icon is not the installed one: ${icon}")
endif()

foreach(tool desktop-file-validate appstreamcli)
  find_program(tool_${tool} ${tool})
  if(NOT tool_${tool})
    message(FATAL_ERROR "${tool} is missing: run bash scripts/deps.sh")
  endif()
endforeach()
execute_process(COMMAND ${tool_desktop-file-validate} ${desktop}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR out)
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
execute_process(COMMAND ${tool_appstreamcli} validate --no-net --no-color
                        ${share}/metainfo/${APP_ID}.metainfo.xml
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()
