# The test machinery, included from the top-level CMakeLists.txt when KELDRIX_TESTS is on:
# GoogleTest, the test support library built from src/testing/ (keldrix_testing, which holds
# keldrix_fixtures, the part without GoogleTest that the fuzz targets share), and
# keldrix_add_test, which declares every GoogleTest executable of the tree:
#
#   keldrix_add_test(<target> SOURCES <files...>
#                    [LIBRARIES <libraries...>]    linked besides keldrix_testing, keldrix_core
#                                                  and GoogleTest
#                    [DEFINITIONS <definitions...>]  besides KELDRIX_BINARY, KELDRIX_SOURCE_DIR
#                    [DEPENDS <targets...>]        built before the tests run, besides keldrix
#                    [TIMEOUT <seconds>]           for each test; 120 when not given
#                    [RUN_SERIAL]                  each test runs with no other test beside it
#                    [SLOW <patterns...>])         the tests labelled "slow", which the inner
#                                                  loop leaves out (ctest -LE slow): GoogleTest
#                                                  filter patterns (Suite.Name, with * and ?)

if(CMAKE_CROSSCOMPILING)
  # No GoogleTest is packaged for the target: it is built from Debian's sources.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# The paths the tests see: under wine, the host's files through drive Z:; for another
# processor, KELDRIX_EMULATED is defined for the tests (what they would measure of a run's
# memory is the emulator's).
set(keldrix_test_drive "")
set(keldrix_emulated_definitions)
if(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  set(keldrix_test_drive "Z:")
elseif(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(keldrix_emulated_definitions KELDRIX_EMULATED=1)
endif()

# The path of `target`'s program as the tests see it and can run it: for another processor, a
# script that starts it under the emulator.
function(keldrix_test_path out target)
  if(keldrix_emulated_definitions)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "\" \"" emulator)
    set(script ${CMAKE_BINARY_DIR}/emulated/${target})
    file(GENERATE OUTPUT ${script}
      CONTENT "#!/bin/sh\nexec \"${emulator}\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
    set(${out} "${script}" PARENT_SCOPE)
  else()
    set(${out} "${keldrix_test_drive}$<TARGET_FILE:${target}>" PARENT_SCOPE)
  endif()
endfunction()

# The built program and the source tree, as the tests see them.
keldrix_test_path(keldrix_test_binary keldrix)
set(keldrix_test_definitions
  KELDRIX_BINARY="${keldrix_test_binary}"
  KELDRIX_SOURCE_DIR="${keldrix_test_drive}${CMAKE_SOURCE_DIR}"
  ${keldrix_emulated_definitions})

# Scratch directories, whole files, runs of the program checked by how they end, and runs of
# tmux (POSIX only). Making directories and running programs is POSIX in test_util.cpp; on
# Windows test_util_windows.cpp does them.
if(WIN32)
  set(keldrix_testing_sources
    src/testing/child_process_windows.cpp
    src/testing/run_ends.cpp
    src/testing/test_util.cpp
    src/testing/test_util_windows.cpp)
else()
  set(keldrix_testing_sources
    src/testing/child_process.cpp
    src/testing/run_ends.cpp
    src/testing/test_util.cpp
    src/testing/tmux_screen.cpp)
endif()
add_library(keldrix_testing STATIC ${keldrix_testing_sources})
target_include_directories(keldrix_testing PUBLIC src)
target_link_libraries(keldrix_testing PUBLIC keldrix_fixtures keldrix_core GTest::gtest)
target_compile_definitions(keldrix_testing PRIVATE ${keldrix_test_definitions})

function(keldrix_add_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "TIMEOUT"
    "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;SLOW;ALONE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "keldrix_add_test(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "keldrix_add_test(${target}): no SOURCES")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} keldrix_testing GTest::gmock
    GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE ${keldrix_test_definitions} ${arg_DEFINITIONS})
  add_dependencies(${target} keldrix ${arg_DEPENDS})
  set(properties TIMEOUT ${arg_TIMEOUT} RUN_SERIAL ${arg_RUN_SERIAL})
  if(NOT arg_SLOW AND NOT arg_ALONE)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    return()
  endif()
  # The tests are found by filters: those the patterns leave out, the slow ones (labelled
  # slow), and those that run with no other test beside them (ALONE).
  set(apart ${arg_SLOW} ${arg_ALONE})
  list(JOIN apart ":" apart)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${apart}"
    TEST_LIST ${target}_fast_tests PROPERTIES ${properties})
  if(arg_SLOW)
    list(JOIN arg_SLOW ":" slow)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${slow}"
      TEST_LIST ${target}_slow_tests PROPERTIES ${properties} LABELS slow)
  endif()
  if(arg_ALONE)
    list(JOIN arg_ALONE ":" alone)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${alone}"
      TEST_LIST ${target}_alone_tests PROPERTIES TIMEOUT ${arg_TIMEOUT} RUN_SERIAL TRUE)
  endif()
endfunction()
