# Run by CPack on the files it is about to make packages of (CPACK_PRE_BUILD_SCRIPTS, set in
# cmake/package.cmake): the .comment section, the compilers' names and versions, is taken out of
# every program, as Debian's own packages have it. CPack's stripping leaves it in.
if(NOT CPACK_KELDRIX_OBJCOPY)
  message(FATAL_ERROR "no objcopy to take the .comment section out of the programs")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
set(stripped 0)
foreach(file ${files})
  if(file MATCHES "/usr/bin/[^/]+$" AND NOT IS_SYMLINK "${file}")
    execute_process(COMMAND "${CPACK_KELDRIX_OBJCOPY}" --remove-section=.comment "${file}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "objcopy could not take the .comment section out of ${file}")
    endif()
    math(EXPR stripped "${stripped} + 1")
  endif()
endforeach()
if(stripped EQUAL 0)
  message(FATAL_ERROR "no program under ${CPACK_TEMPORARY_DIRECTORY}/.../usr/bin")
endif()
