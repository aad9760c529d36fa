# battlelog_windows_resource(TARGET DESCRIPTION): gives the Windows program TARGET its icon
# (data/icons/windows/battlelog.ico), its version information from project()'s one version, and a
# manifest: UTF-8 as the active code page, long paths, per-monitor DPI awareness, the common
# controls 6. Does nothing on other systems.
function(battlelog_windows_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(resource_name ${target})
  set(resource_description "${description}")
  set(resource_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  set(resource_version_commas
      ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
  set(resource_icon ${PROJECT_SOURCE_DIR}/data/icons/windows/battlelog.ico)
  set(resource_manifest ${PROJECT_BINARY_DIR}/resources/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.manifest.in ${resource_manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows.rc.in
                 ${PROJECT_BINARY_DIR}/resources/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/resources/${target}.rc)
  set_property(SOURCE ${PROJECT_BINARY_DIR}/resources/${target}.rc APPEND PROPERTY
               OBJECT_DEPENDS ${resource_icon} ${resource_manifest})
endfunction()
