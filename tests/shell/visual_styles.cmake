lumora_test(VisualStyles_test LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VisualStyles_test.cpp
  DEPS lumora_shell lumora_platform)
