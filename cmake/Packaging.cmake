# Two Debian packages from the install components (scripts/package.sh, or
# `cpack` in a build folder): battlelog, the command line alone, which needs
# no Qt and installs on a server; and battlelog-viewer, the viewer. Their
# dependencies on shared libraries come from dpkg-shlibdeps.
if(NOT UNIX OR APPLE)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME battlelog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${BATTLELOG_AUTHORS})
set(CPACK_PACKAGE_CONTACT ${BATTLELOG_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${BATTLELOG_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Each package's description below starts with its own one-line summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET battlelog-viewer)
  list(APPEND CPACK_COMPONENTS_ALL viewer)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Tools that read a game's files, not games: lintian keeps "games" for those.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BATTLELOG_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BATTLELOG_HOMEPAGE})

set(CPACK_DEBIAN_CLI_PACKAGE_NAME battlelog)
set(CPACK_DEBIAN_CLI_DESCRIPTION
"read the battle logs of Medieval: Total War from the command line
battlelog reads the battle logs that Medieval: Total War writes after every
battle and prints each as one line of JSON, for scripts, clans and
tournament organisers. It needs no graphical desktop.")

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME battlelog-viewer)
set(CPACK_DEBIAN_VIEWER_DESCRIPTION
"view the battle logs of Medieval: Total War
Battle Log Viewer shows the battle logs that Medieval: Total War writes
after every battle: the battle's header, its players, and for each player a
table of their units with their kills, losses and the men they lost.")

include(CPack)
