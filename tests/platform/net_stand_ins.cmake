# The message loop, notification and socket stand-ins, tested on loopback.
lumora_test(platform_net_tests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageLoopTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/AsyncSelectTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WinsockTest.cpp
  DEPS lumora_platform)
