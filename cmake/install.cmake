# What `cmake --install` puts where, and the Debian package that CPack makes of it. Included
# from the top-level CMakeLists.txt.
#
#   bin/keldrix                         the program
#   bin/keldrix-logon                   the logon companion (installed by tools/logon/)
#   share/man/man1/keldrix.1.gz         the manual page, and keldrix-logon.1.gz linked to it
#   share/doc/keldrix/                  README.md, logon.md, KELDRIX.CFG.example, copyright,
#                                       changelog.gz

include(GNUInstallDirs)

set(keldrix_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/keldrix)
set(keldrix_man_dir ${CMAKE_INSTALL_MANDIR}/man1)
set(keldrix_generated ${CMAKE_CURRENT_BINARY_DIR}/install)
set(keldrix_contact "keldrix developers <keldrix@example.org>" CACHE STRING
    "Maintainer named in the Debian package and its changelog")
# The date of this release, as the changelog gives it.
set(keldrix_release_date "Wed, 23 Dec 2026 00:00:00 +0000")

install(FILES README.md docs/logon.md DESTINATION ${keldrix_doc_dir})
install(FILES examples/node/KELDRIX.CFG DESTINATION ${keldrix_doc_dir}
        RENAME KELDRIX.CFG.example)

# The copyright file in the form Debian reads (machine-readable, version 1.0).
file(WRITE ${keldrix_generated}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: keldrix
Source: the keldrix source tree

Files: *
Copyright: 2026 the keldrix developers
License: Expat
 keldrix is free software under the MIT licence.
 .
 Permission is hereby granted, free of charge, to any person obtaining a copy
 of this software and associated documentation files (the \"Software\"), to deal
 in the Software without restriction, including without limitation the rights
 to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
 copies of the Software, and to permit persons to whom the Software is
 furnished to do so, subject to the following conditions:
 .
 The above copyright notice and this permission notice shall be included in
 all copies or substantial portions of the Software.
 .
 THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
 IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
 FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
 LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
 OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN
 THE SOFTWARE.
")
install(FILES ${keldrix_generated}/copyright DESTINATION ${keldrix_doc_dir})

if(NOT WIN32)
  # The manual page and the changelog, compressed as Debian wants them: gzip -9n, so that
  # the same sources always give the same bytes.
  find_program(KELDRIX_GZIP gzip)
  file(WRITE ${keldrix_generated}/changelog
"keldrix (${PROJECT_VERSION}) unstable; urgency=medium

  * First release: the program, its manual page and the logon companion.

 -- ${keldrix_contact}  ${keldrix_release_date}
")
  if(KELDRIX_GZIP)
    add_custom_command(
      OUTPUT ${keldrix_generated}/keldrix.1.gz ${keldrix_generated}/changelog.gz
      COMMAND ${KELDRIX_GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/keldrix.1
              > ${keldrix_generated}/keldrix.1.gz
      COMMAND ${KELDRIX_GZIP} -9n -c ${keldrix_generated}/changelog
              > ${keldrix_generated}/changelog.gz
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/keldrix.1 ${keldrix_generated}/changelog
      COMMENT "Compressing the manual page and the changelog"
      VERBATIM)
    add_custom_target(keldrix_docs ALL
      DEPENDS ${keldrix_generated}/keldrix.1.gz ${keldrix_generated}/changelog.gz)
    install(FILES ${keldrix_generated}/keldrix.1.gz DESTINATION ${keldrix_man_dir})
    install(FILES ${keldrix_generated}/changelog.gz DESTINATION ${keldrix_doc_dir})
    # keldrix-logon is described in the same page.
    file(CREATE_LINK keldrix.1.gz ${keldrix_generated}/keldrix-logon.1.gz SYMBOLIC)
    install(FILES ${keldrix_generated}/keldrix-logon.1.gz DESTINATION ${keldrix_man_dir})
  else()
    install(FILES docs/keldrix.1 DESTINATION ${keldrix_man_dir})
    install(FILES ${keldrix_generated}/changelog DESTINATION ${keldrix_doc_dir})
  endif()
endif()

# The Debian package: cpack -G DEB in a build configured with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME keldrix)
set(CPACK_PACKAGE_VENDOR "the keldrix developers")
set(CPACK_PACKAGE_CONTACT "${keldrix_contact}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "last ten callers of a BBS as a RIPscrip scene")
set(CPACK_PACKAGE_DESCRIPTION
"keldrix is run by a bulletin board system once for every caller. It reads
the caller from the DOOR.SYS drop file, keeps the last ten callers in a history
file of fixed 46-byte records, and writes a RIPscrip scene that lists them,
newest first, for callers whose terminals speak RIPscrip. While it works it
paints a status screen on the local console.
.
The package holds the program, its manual page and keldrix-logon, the command
for the BBS's logon event: it copies the node's drop file into the shared
directory and runs keldrix there under a lock, one node at a time, and logs
what happened.")
set(CPACK_RESOURCE_FILE_README ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${keldrix_contact}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
