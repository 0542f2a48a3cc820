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

# Every suite under Wine finds the prefix's session warm when it starts (fixture wine_session).
add_test(NAME windows.wine_session.start
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh start ${CMAKE_BINARY_DIR}/wine-prefix)
add_test(NAME windows.wine_session.stop
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session.sh stop ${CMAKE_BINARY_DIR}/wine-prefix)
set_tests_properties(windows.wine_session.start PROPERTIES LABELS windows FIXTURES_SETUP wine_session TIMEOUT 300)
set_tests_properties(windows.wine_session.stop PROPERTIES LABELS windows FIXTURES_CLEANUP wine_session TIMEOUT 60)
