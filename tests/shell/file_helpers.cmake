lumora_test(file_helpers_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileHelpersTest.cpp
  DEPS lumora_shell lumora_platform)
