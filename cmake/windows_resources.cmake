# Windows programs carry a manifest and version information (cmake/windows/): without them
# Windows keeps the 260-character limit on paths, and a blank Details tab on a downloaded program
# draws SmartScreen's and virus scanners' suspicion.
#   keldrix_windows_resources(<target> <description>)
function(keldrix_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(keldrix_rc_name ${target})
  set(keldrix_rc_description "${description}")
  set(keldrix_rc_version4 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
  string(REPLACE "." "," keldrix_rc_version_commas ${keldrix_rc_version4})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(keldrix_rc_manifest ${generated}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest ${keldrix_rc_manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${generated}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${generated}/${target}.rc)
endfunction()
