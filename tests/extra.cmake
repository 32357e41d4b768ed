# The program's own window under Xvfb: login screen, a typed login, the shell after it.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME fenster_bildschirm
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/mit_xvfb.sh
            bash ${CMAKE_CURRENT_SOURCE_DIR}/fenster.sh $<TARGET_FILE:MorvaQuellwerk> ${CMAKE_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bilder)
  set_tests_properties(fenster_bildschirm PROPERTIES RESOURCE_LOCK bildschirm TIMEOUT 120)
  # A new user's first start: the first-start dialog installs and starts a server on this PC.
  add_test(NAME fenster_einrichten
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/mit_xvfb.sh
            bash ${CMAKE_CURRENT_SOURCE_DIR}/einrichten_fenster.sh $<TARGET_FILE:MorvaQuellwerk> ${CMAKE_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/bilder)
  set_tests_properties(fenster_einrichten PROPERTIES RESOURCE_LOCK bildschirm TIMEOUT 180 SKIP_RETURN_CODE 77)
  # The frame timer (QW_BILDZEIT) in the window and its first frame, logged in and timed by the
  # first-frame benchmark's helpers.
  add_test(NAME fenster_bildzeit
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/mit_xvfb.sh
            bash ${CMAKE_CURRENT_SOURCE_DIR}/bildzeit_fenster.sh $<TARGET_FILE:MorvaQuellwerk>
                 $<TARGET_FILE:erstes_bild_anmelden> $<TARGET_FILE:erstes_bild_zeiten> ${CMAKE_SOURCE_DIR})
  set_tests_properties(fenster_bildzeit PROPERTIES RESOURCE_LOCK bildschirm TIMEOUT 120)
endif()

# scripts/run builds only the program and says what it does (a dry run into a folder of its own).
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME skript_run COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(skript_run PROPERTIES TIMEOUT 120)
endif()
