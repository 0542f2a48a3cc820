# lumora itself in the lab: the terminal form, the message when nobody answers, the window.
if(TARGET lumora AND TARGET lumora-station)
  set(app_e2e_scenarios confirm retry cancel eof nothing window)
  set(app_e2e_tools "")
  if(TARGET udp_listener)
    list(APPEND app_e2e_scenarios request)
    set(app_e2e_tools $<TARGET_FILE_DIR:udp_listener>)
  endif()
  foreach(scenario ${app_e2e_scenarios})
    add_test(NAME e2e.app.${scenario}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/app_e2e.sh ${scenario} $<TARGET_FILE_DIR:lumora> ${app_e2e_tools})
    set_tests_properties(e2e.app.${scenario} PROPERTIES
      LABELS e2e RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
endif()
