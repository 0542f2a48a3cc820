# lumora itself in the lab: the terminal form, the message when nobody answers, the window.
if(TARGET lumora AND TARGET lumora-station)
  foreach(scenario confirm retry cancel eof nothing window)
    add_test(NAME e2e.app.${scenario}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/app_e2e.sh ${scenario} $<TARGET_FILE_DIR:lumora>)
    set_tests_properties(e2e.app.${scenario} PROPERTIES
      LABELS e2e RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
endif()
