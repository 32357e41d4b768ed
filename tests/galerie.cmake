# The gallery: every building block in one window, photographed under Xvfb. Built with the
# tests, never installed; its pictures stay in galerie/ of the build folder.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_executable(galerie ${CMAKE_CURRENT_SOURCE_DIR}/galerie.cpp ${CMAKE_CURRENT_SOURCE_DIR}/testfenster.cpp)
  target_link_libraries(galerie PRIVATE quellwerk)
  add_test(NAME galerie_bildschirm
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/mit_xvfb.sh
            sh ${CMAKE_CURRENT_SOURCE_DIR}/galerie.sh $<TARGET_FILE:galerie> ${CMAKE_BINARY_DIR}/galerie)
  set_tests_properties(galerie_bildschirm PROPERTIES RESOURCE_LOCK bildschirm TIMEOUT 300)
endif()
