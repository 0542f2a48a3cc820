# lumora.exe under Wine in the lab, against the Linux lumora-station of the Linux build (label e2e,
# run by ./test.sh after the Linux build). The package scenario unzips a package made for it by the
# test before it.
set(LUMORA_LINUX_BIN ${PROJECT_SOURCE_DIR}/build/bin CACHE PATH "Folder of the Linux lumora-station for the Wine scenarios")
add_executable(win_inspect ${CMAKE_CURRENT_LIST_DIR}/win_inspect.cpp)
add_test(NAME e2e.win.pack
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}/e2e-package)
set_tests_properties(e2e.win.pack PROPERTIES LABELS e2e FIXTURES_SETUP win_package TIMEOUT 300)
foreach(scenario window nothing nokeys package)
  add_test(NAME e2e.win.${scenario}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/win_app_e2e.sh ${scenario} $<TARGET_FILE_DIR:lumora> ${LUMORA_LINUX_BIN}
            ${CMAKE_BINARY_DIR}/e2e-package/Lumora-${PROJECT_VERSION}-win64.zip)
  set_tests_properties(e2e.win.${scenario} PROPERTIES
    LABELS e2e RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 400)
endforeach()
set_tests_properties(e2e.win.package PROPERTIES FIXTURES_REQUIRED win_package)
