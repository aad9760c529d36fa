# What `cmake --install` puts where: the two programs, and on Linux and the
# other freedesktop.org systems the desktop entry, icons, metainfo, manual
# pages, shell completion and the documents a Debian package carries. Each
# file belongs to the component of its program: "cli" (battlelog) or
# "viewer" (battlelog-viewer); cmake/Packaging.cmake makes one package of
# each.
include(GNUInstallDirs)

install(TARGETS battlelog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
if(TARGET battlelog-viewer)
  install(TARGETS battlelog-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT viewer)
endif()

if(NOT UNIX OR APPLE)
  return()
endif()

set(data ${PROJECT_SOURCE_DIR}/data)
set(made ${PROJECT_BINARY_DIR}/data)
find_program(BATTLELOG_GZIP gzip REQUIRED)

# Writes FILE.gz beside FILE at build time, without a name or time stamp in
# it so that the same file gives the same bytes; target battlelog_data
# makes them all.
set(battlelog_gzipped)
function(battlelog_gzip file)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND ${BATTLELOG_GZIP} -9 -n -k -f ${file}
    DEPENDS ${file} VERBATIM)
  set(battlelog_gzipped ${battlelog_gzipped} ${file}.gz PARENT_SCOPE)
endfunction()

# Manual pages, with the version filled in.
foreach(page battlelog battlelog-viewer)
  configure_file(${data}/man/${page}.1.in ${made}/man/${page}.1 @ONLY)
  battlelog_gzip(${made}/man/${page}.1)
endforeach()

# The packages' changelog and copyright, from the release above and LICENSE.
# The copyright file follows Debian's machine-readable format, whose name for
# the MIT licence is Expat.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(FIND "${license_text}" "Permission" permission_at)
string(SUBSTRING "${license_text}" ${permission_at} -1 license_text)
string(STRIP "${license_text}" license_text)
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseDate.cmake)
battlelog_rfc2822_date(${BATTLELOG_RELEASE_DATE} release_date_rfc2822)
# The viewer links QCustomPlot, whose licence is the GPL, version 3 or later.
set(copyright_comment_battlelog "")
set(copyright_comment_battlelog-viewer "Comment: battlelog-viewer links QCustomPlot (Copyright 2011-2021 Emanuel
 Eichhammer; Debian package libqcustomplot2.1-qt6), released under the GNU
 General Public License, version 3 or later (GPL-3.0), which draws its charts.
 The viewer as a whole is therefore distributed under the terms of that
 licence; its own sources stay under the Expat licence below. On Debian
 systems the full text of the GPL, version 3, is in
 /usr/share/common-licenses/GPL-3.
")
foreach(package battlelog battlelog-viewer)
  file(WRITE ${made}/doc/${package}/copyright.new
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${BATTLELOG_APP_NAME}
Upstream-Contact: ${BATTLELOG_MAINTAINER}
Source: ${BATTLELOG_HOMEPAGE}
${copyright_comment_${package}}
Files: *
Copyright: ${BATTLELOG_COPYRIGHT_YEAR} ${BATTLELOG_AUTHORS}
License: Expat
 ${license_text}
")
  file(WRITE ${made}/doc/${package}/changelog.new
"${package} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${BATTLELOG_MAINTAINER}  ${release_date_rfc2822}
")
  # Rewritten only when changed, so the build compresses it again only then.
  foreach(file copyright changelog)
    file(COPY_FILE ${made}/doc/${package}/${file}.new ${made}/doc/${package}/${file}
         ONLY_IF_DIFFERENT)
  endforeach()
  battlelog_gzip(${made}/doc/${package}/changelog)
endforeach()

configure_file(${data}/${BATTLELOG_APP_ID}.desktop.in ${made}/${BATTLELOG_APP_ID}.desktop @ONLY)
configure_file(${data}/${BATTLELOG_APP_ID}.metainfo.xml.in ${made}/${BATTLELOG_APP_ID}.metainfo.xml @ONLY)

add_custom_target(battlelog_data ALL DEPENDS ${battlelog_gzipped})

set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc)
install(FILES ${made}/man/battlelog.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
install(FILES ${data}/completion/battlelog.bash RENAME battlelog
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT cli)
install(FILES ${data}/completion/_battlelog
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions COMPONENT cli)
install(FILES ${made}/doc/battlelog/copyright ${made}/doc/battlelog/changelog.gz
        DESTINATION ${doc}/battlelog COMPONENT cli)

if(TARGET battlelog-viewer)
  install(FILES ${made}/man/battlelog-viewer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT viewer)
  install(FILES ${data}/completion/battlelog-viewer.bash RENAME battlelog-viewer
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT viewer)
  install(FILES ${data}/completion/_battlelog-viewer
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions COMPONENT viewer)
  install(FILES ${made}/${BATTLELOG_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT viewer)
  install(FILES ${made}/${BATTLELOG_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT viewer)
  install(DIRECTORY ${data}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons
          COMPONENT viewer)
  install(FILES ${made}/doc/battlelog-viewer/copyright ${made}/doc/battlelog-viewer/changelog.gz
          DESTINATION ${doc}/battlelog-viewer COMPONENT viewer)
endif()
