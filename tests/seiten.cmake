# The projects and inbox pages: their screenshot program for Xvfb and, when Google Benchmark is
# there, the benchmark in bench/.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_executable(seiten_bilder ${CMAKE_CURRENT_SOURCE_DIR}/seiten_bilder.cpp ${CMAKE_CURRENT_SOURCE_DIR}/hilfen.cpp ${CMAKE_CURRENT_SOURCE_DIR}/testfenster.cpp)
  target_include_directories(seiten_bilder PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(seiten_bilder PRIVATE quellwerk OpenSSL::Crypto)
  target_compile_definitions(seiten_bilder PRIVATE QW_QUELLE="${CMAKE_SOURCE_DIR}" QW_BAU="${CMAKE_BINARY_DIR}")
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(${CMAKE_SOURCE_DIR}/bench ${CMAKE_BINARY_DIR}/bench)
endif()
# The Terminal page's pictures under Xvfb, against the built-in server with a real shell.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_executable(terminal_bilder ${CMAKE_CURRENT_SOURCE_DIR}/terminal_bilder.cpp ${CMAKE_CURRENT_SOURCE_DIR}/hilfen.cpp ${CMAKE_CURRENT_SOURCE_DIR}/testfenster.cpp)
  target_include_directories(terminal_bilder PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(terminal_bilder PRIVATE quellwerk OpenSSL::Crypto)
  target_compile_definitions(terminal_bilder PRIVATE QW_QUELLE="${CMAKE_SOURCE_DIR}" QW_BAU="${CMAKE_BINARY_DIR}")
endif()
