# The packages: on Linux a Debian package for each component of the install rules (keldrix, and
# keldrix-view where it is built), for the architecture the build is for; on Windows one zip.
# The names and the version are stated here and in project() only: scripts/package.sh makes
# every package with CPack and lists what it made.
#
#   cpack -G DEB     in a build configured with CMAKE_INSTALL_PREFIX=/usr
#   cpack -G ZIP     in a Windows build

set(CPACK_PACKAGE_NAME keldrix)
set(CPACK_PACKAGE_VENDOR "the keldrix developers")
set(CPACK_PACKAGE_CONTACT "${keldrix_contact}")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
# The one-line summary of keldrix: the zip's, and the first line of the Debian package's
# description.
set(keldrix_summary "last ten callers of a BBS as a RIPscrip scene")

if(WIN32)
  # A zip of one flat folder: the programs and their texts, to unpack where the sysop likes.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${keldrix_summary}")
  # x86_64 for 64-bit Windows, x86 for 32-bit Windows (as Windows names them).
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME keldrix-${PROJECT_VERSION}-windows-x86_64)
  else()
    set(CPACK_PACKAGE_FILE_NAME keldrix-${PROJECT_VERSION}-windows-x86)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_COMPONENTS_ALL keldrix)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
# Each component's description below begins with its package's one-line summary.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL keldrix)
if(TARGET keldrix-view)
  list(APPEND CPACK_COMPONENTS_ALL view)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${keldrix_contact}")
# The programs without the compilers' .comment section (lintian: binary-has-unneeded-section).
set(CPACK_KELDRIX_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_strip.cmake)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The architecture the build is for, in Debian's words; dpkg-shlibdeps knows the libraries of
# the build machine's own architecture only, so a package for another one names its one library
# itself (cmake/package_config.cmake.in).
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  else()
    message(FATAL_ERROR "no Debian architecture for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(keldrix_libc_binaries "$<TARGET_FILE:keldrix>;$<TARGET_FILE:keldrix-logon>")
  set(keldrix_objdump ${CMAKE_OBJDUMP})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_config.cmake.in
                 ${CMAKE_CURRENT_BINARY_DIR}/package_config.cmake.in @ONLY)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/package_config.cmake
       INPUT ${CMAKE_CURRENT_BINARY_DIR}/package_config.cmake.in)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/package_config.cmake)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# keldrix: the program and its companion.
set(CPACK_DEBIAN_KELDRIX_PACKAGE_NAME keldrix)
set(CPACK_DEBIAN_KELDRIX_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_KELDRIX_PACKAGE_SECTION comm)
if(TARGET keldrix-view)
  # The previewer is made beside it: a sysop who installs keldrix is pointed to it.
  set(CPACK_DEBIAN_KELDRIX_PACKAGE_SUGGESTS keldrix-view)
endif()
set(CPACK_COMPONENT_KELDRIX_DESCRIPTION
"${keldrix_summary}
keldrix is run by a bulletin board system once for every caller. It reads
the caller from the DOOR.SYS drop file, keeps the last ten callers in a history
file of fixed 46-byte records, and writes a RIPscrip scene that lists them,
newest first, for callers whose terminals speak RIPscrip. While it works it
paints a status screen on the local console.
.
The package holds the program, its manual page and keldrix-logon, the command
for the BBS's logon event: it copies the node's drop file into the shared
directory and carries out keldrix's run there itself, under a lock, one node
at a time, and logs what happened.")

# keldrix-view: the previewer; its fonts are built in, its libraries found by dpkg-shlibdeps.
set(CPACK_DEBIAN_VIEW_PACKAGE_NAME keldrix-view)
set(CPACK_DEBIAN_VIEW_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_VIEW_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_VIEW_PACKAGE_RECOMMENDS keldrix)
set(CPACK_COMPONENT_VIEW_DESCRIPTION
"preview of the RIPscrip scene of keldrix
keldrix-view shows a BBS sysop what callers will see of the scene that keldrix
writes: it draws the scene to a PNG picture as a RIPscrip terminal draws it,
checks the directory of keldrix's files for what would look wrong on a
caller's screen, and lists the history of the last ten callers, also as JSON
for a web page.")

include(CPack)
