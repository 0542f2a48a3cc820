# Tests of a cross build: googletest is built from its source with the target's compiler, and the
# test programs run under Wine through the emulator wrapper, with a Wine prefix of this build
# folder's own.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# googletest's own build names its targets GTest::gtest, GTest::gmock, ... as the installed
# package does; its code is not ours to warn about.
foreach(lib gtest gtest_main gmock gmock_main)
  target_compile_options(${lib} PRIVATE -w)
endforeach()
