# What `cmake --install` puts where. Included from the top-level CMakeLists.txt; the packages
# made of it are in cmake/package.cmake. Two components, one a package each:
#
#   keldrix (the program and its companion)
#     bin/keldrix, bin/keldrix-logon          the programs (keldrix-logon from tools/logon/)
#     share/man/man1/keldrix.1.gz             the manual page; keldrix-logon.1.gz links to it
#     share/doc/keldrix/                      README.md, docs/ (bbs-packages, formats, logon,
#                                             windows, the pictures), KELDRIX.CFG.example and
#                                             DOOR.SYS.example (those of examples/node/),
#                                             copyright, changelog.gz
#   view (keldrix-view, when its libraries were found; from tools/view/)
#     bin/keldrix-view, share/man/man1/keldrix-view.1.gz, share/doc/keldrix-view/
#
# On Windows the programs and their texts go flat into the folder of the zip instead.

include(GNUInstallDirs)

set(keldrix_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/keldrix)
set(keldrix_man_dir ${CMAKE_INSTALL_MANDIR}/man1)
set(keldrix_generated ${CMAKE_CURRENT_BINARY_DIR}/install)
set(keldrix_contact "keldrix developers <keldrix@example.org>" CACHE STRING
    "Maintainer named in the Debian package and its changelog")
# The date of this release, as the changelog gives it.
set(keldrix_release_date "Wed, 23 Dec 2026 00:00:00 +0000")

if(WIN32)
  # A folder for a Windows sysop: the programs, the example configuration and drop file and
  # the guides, each text in plain ASCII with CR LF line ends and short lines, as Notepad of any
  # age and `type` in any code page show them. The guides are made from the Markdown documents,
  # with their Linux-only parts left out (cmake/windows/plain_text.awk).
  set(keldrix_doc_dir .)
  find_program(KELDRIX_AWK NAMES awk mawk gawk REQUIRED)
  # Installs the text at `source` (a path, relative ones in the source tree) as `name`; a
  # Markdown document is made plain text first.
  function(keldrix_install_text source name)
    if(source MATCHES "[.]md$")
      execute_process(
        COMMAND ${KELDRIX_AWK} -f ${PROJECT_SOURCE_DIR}/cmake/windows/plain_text.awk ${source}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE text ERROR_VARIABLE problems RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "${source} cannot be made plain text for Windows: ${problems}")
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/windows/plain_text.awk)
    else()
      file(READ ${source} text)
    endif()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${keldrix_generated}/${name} "${text}")
    install(FILES ${keldrix_generated}/${name} DESTINATION . COMPONENT keldrix)
  endfunction()
  keldrix_install_text(docs/windows.md README-WINDOWS.txt)
  keldrix_install_text(docs/logon.md KELDRIX-LOGON.txt)
  keldrix_install_text(docs/formats.md FORMATS.txt)
  install(FILES examples/node/KELDRIX.CFG DESTINATION . RENAME KELDRIX.CFG.example
          COMPONENT keldrix)
  install(FILES examples/node/DOOR.SYS DESTINATION . RENAME DOOR.SYS.example COMPONENT keldrix)
else()
  install(FILES README.md DESTINATION ${keldrix_doc_dir} COMPONENT keldrix)
  # The documents the README links to, where its links find them.
  install(FILES docs/bbs-packages.md docs/formats.md docs/logon.md docs/windows.md
                docs/scene-preview.png docs/scene-terminal.png docs/web-page.png
          DESTINATION ${keldrix_doc_dir}/docs COMPONENT keldrix)
  install(FILES examples/node/KELDRIX.CFG DESTINATION ${keldrix_doc_dir}
          RENAME KELDRIX.CFG.example COMPONENT keldrix)
  install(FILES examples/node/DOOR.SYS DESTINATION ${keldrix_doc_dir}
          RENAME DOOR.SYS.example COMPONENT keldrix)
endif()

# A component's manual page and changelog, compressed as Debian wants them when gzip is found:
# gzip -9n, so that the same sources always give the same bytes. The page `page` (in the current
# source directory) names the version of project(), stated there alone; the changelog is the
# text `changelog`, installed in `doc_dir`. The files are made in the current binary
# directory's install/.
#   keldrix_install_page_and_changelog(<component> <page> <doc_dir> <changelog>)
function(keldrix_install_page_and_changelog component page doc_dir changelog)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/install)
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${generated}/${name} @ONLY)
  file(WRITE ${generated}/changelog "${changelog}")
  if(KELDRIX_GZIP)
    add_custom_command(
      OUTPUT ${generated}/${name}.gz ${generated}/changelog.gz
      COMMAND ${KELDRIX_GZIP} -9n -c ${generated}/${name} > ${generated}/${name}.gz
      COMMAND ${KELDRIX_GZIP} -9n -c ${generated}/changelog > ${generated}/changelog.gz
      DEPENDS ${generated}/${name} ${generated}/changelog
      COMMENT "Compressing the manual page and the changelog of ${component}"
      VERBATIM)
    add_custom_target(${component}_docs ALL
      DEPENDS ${generated}/${name}.gz ${generated}/changelog.gz)
    set(name ${name}.gz)
    set(changelog_file ${generated}/changelog.gz)
  else()
    set(changelog_file ${generated}/changelog)
  endif()
  install(FILES ${generated}/${name} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${component})
  install(FILES ${changelog_file} DESTINATION ${doc_dir} COMPONENT ${component})
endfunction()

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
if(NOT WIN32)  # on Windows the top level installs it as COPYING.txt, after the companions
  install(FILES ${keldrix_generated}/copyright DESTINATION ${keldrix_doc_dir} COMPONENT keldrix)
endif()

if(NOT WIN32)
  find_program(KELDRIX_GZIP gzip)
  keldrix_install_page_and_changelog(keldrix docs/keldrix.1 ${keldrix_doc_dir}
"keldrix (${PROJECT_VERSION}) unstable; urgency=medium

  * First release: the program, its manual page and the logon companion.

 -- ${keldrix_contact}  ${keldrix_release_date}
")
  if(KELDRIX_GZIP)
    # keldrix-logon is described in the same page.
    file(CREATE_LINK keldrix.1.gz ${keldrix_generated}/keldrix-logon.1.gz SYMBOLIC)
    install(FILES ${keldrix_generated}/keldrix-logon.1.gz DESTINATION ${keldrix_man_dir}
            COMPONENT keldrix)
  endif()
endif()
