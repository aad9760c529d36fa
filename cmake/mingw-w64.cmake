# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), against the Qt and SQLite built
# for it in BATTLELOG_QT_MINGW (default /opt/qt6-mingw; scripts/windows.sh unpacks it there). The programs
# and tests run under Wine.
if(NOT BATTLELOG_QT_MINGW)
  if(DEFINED ENV{BATTLELOG_QT_MINGW})
    set(BATTLELOG_QT_MINGW "$ENV{BATTLELOG_QT_MINGW}")
  else()
    set(BATTLELOG_QT_MINGW /opt/qt6-mingw)
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BATTLELOG_QT_MINGW)
if(NOT EXISTS "${BATTLELOG_QT_MINGW}/lib/cmake/Qt6/qt.toolchain.cmake")
  message(FATAL_ERROR "No Qt for Windows in ${BATTLELOG_QT_MINGW}: run scripts/windows.sh, which unpacks it")
endif()
# Qt's toolchain file loads the compiler's (which names the prefix where it was built) and adds the
# prefix, wherever it now is, to the search roots.
set(QT_CHAINLOAD_TOOLCHAIN_FILE "${BATTLELOG_QT_MINGW}/mingw-w64-x86_64.cmake")
include("${BATTLELOG_QT_MINGW}/lib/cmake/Qt6/qt.toolchain.cmake")

# Through scripts/windows/wine-run.sh, which runs a program once more only when Wine did not start
# it at all.
find_program(BATTLELOG_WINE wine)
if(BATTLELOG_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run.sh")
endif()
