# The program's own window under Xvfb: login screen, a typed login, the shell after it.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME fenster_bildschirm
    COMMAND xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp"
            bash ${CMAKE_CURRENT_SOURCE_DIR}/fenster.sh $<TARGET_FILE:MorvaQuellwerk> ${CMAKE_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bilder)
  set_tests_properties(fenster_bildschirm PROPERTIES RESOURCE_LOCK bildschirm TIMEOUT 120)
  # A new user's first start: the first-start dialog installs and starts a server on this PC.
  add_test(NAME fenster_einrichten
    COMMAND xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp"
            bash ${CMAKE_CURRENT_SOURCE_DIR}/einrichten_fenster.sh $<TARGET_FILE:MorvaQuellwerk> ${CMAKE_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bilder)
  set_tests_properties(fenster_einrichten PROPERTIES RESOURCE_LOCK bildschirm TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
