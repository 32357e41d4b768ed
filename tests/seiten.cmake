# The projects and inbox pages: their screenshot program for Xvfb and, when Google Benchmark is
# there, the benchmark in bench/.
# The Terminal page's pictures (terminal_bilder) run against the built-in server with a real shell.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  foreach(bilder seiten_bilder terminal_bilder)
    add_executable(${bilder} ${CMAKE_CURRENT_SOURCE_DIR}/${bilder}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/hilfen.cpp ${CMAKE_CURRENT_SOURCE_DIR}/testfenster.cpp)
    target_include_directories(${bilder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${bilder} PRIVATE quellwerk OpenSSL::Crypto)
    target_compile_definitions(${bilder} PRIVATE QW_QUELLE="${CMAKE_SOURCE_DIR}" QW_BAU="${CMAKE_BINARY_DIR}"
      QW_NODE_ORDNER="${QW_NODE_ORDNER}")
  endforeach()
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(${CMAKE_SOURCE_DIR}/bench ${CMAKE_BINARY_DIR}/bench)
endif()
