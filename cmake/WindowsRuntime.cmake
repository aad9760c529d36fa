# Puts beside the Windows programs what they need to run from their build folder, under Wine or on
# Windows: the compiler's runtime DLLs, Qt's DLLs and its plugins. scripts/windows.sh packs the same
# files into the ZIP and the installer.
set(BATTLELOG_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The compiler names no ${dll}")
  endif()
  list(APPEND BATTLELOG_RUNTIME_DLLS "${found}")
endforeach()
file(COPY ${BATTLELOG_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

if(BATTLELOG_BUILD_GUI)
  foreach(module Core Gui Widgets PrintSupport Test)
    file(COPY ${BATTLELOG_QT_MINGW}/bin/Qt6${module}.dll DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endforeach()
  foreach(plugin platforms/qwindows.dll platforms/qoffscreen.dll platforms/qminimal.dll
                 styles/qwindowsvistastyle.dll imageformats/qico.dll)
    get_filename_component(folder ${plugin} DIRECTORY)
    file(COPY ${BATTLELOG_QT_MINGW}/plugins/${plugin} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder})
  endforeach()
endif()
