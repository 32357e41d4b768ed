# The Windows build's libraries: everything comes from the sysroot that scripts/build-windows
# cross-builds from Debian's source packages. The targets carry the names the Linux branch gets
# from pkg-config and find_package, so the rest of the build is the same for both systems.
if(NOT QW_SYSROOT OR NOT EXISTS ${QW_SYSROOT}/.fertig)
  message(FATAL_ERROR "QW_SYSROOT must name a finished sysroot; scripts/build-windows makes one")
endif()
set(QW_SYS ${QW_SYSROOT})

# CTest runs the test programs through wine (tests/unter_wine.sh says why not directly).
find_program(QW_WINE NAMES wine wine64)
if(QW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_SOURCE_DIR}/tests/unter_wine.sh ${QW_WINE})
endif()

add_library(PkgConfig::DEPS INTERFACE IMPORTED)
target_include_directories(PkgConfig::DEPS SYSTEM INTERFACE
  ${QW_SYS}/include ${QW_SYS}/include/imgui ${QW_SYS}/include/stb ${QW_SYS}/include/freetype2)
# Static libraries whose headers would otherwise declare dllimport; Windows 10 is the oldest
# system the program runs on.
target_compile_definitions(PkgConfig::DEPS INTERFACE
  CURL_STATICLIB SODIUM_STATIC U_STATIC_IMPLEMENTATION
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX)
# Order matters for static libraries: users before what they use.
target_link_libraries(PkgConfig::DEPS INTERFACE
  ${QW_SYS}/lib/libimgui.a ${QW_SYS}/lib/libstb.a ${QW_SYS}/lib/libfreetype.a ${QW_SYS}/lib/libglfw3.a
  ${QW_SYS}/lib/libcurl.a ${QW_SYS}/lib/libsodium.a
  ${QW_SYS}/lib/libwebpdemux.a ${QW_SYS}/lib/libwebp.a
  ${QW_SYS}/lib/libvterm.a ${QW_SYS}/lib/libsimdjson.a ${QW_SYS}/lib/libicuuc.a ${QW_SYS}/lib/libz.a
  ws2_32 mswsock crypt32 secur32 bcrypt advapi32 iphlpapi
  opengl32 gdi32 dwmapi comctl32 comdlg32 shell32 ole32 uuid imm32 shlwapi)

# The shared code's few POSIX calls, mapped for every C++ file of this build.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_SOURCE_DIR}/src/plattform/posix_windows.h>)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${QW_SYS}/include)
add_library(OpenGL::GL INTERFACE IMPORTED)
target_link_libraries(OpenGL::GL INTERFACE opengl32)

# The same GLFW and OpenGL 3 backends as on Linux; GLFW's window is a native Win32 window, which
# the frameless frame subclasses (fenster_windows.cpp).
set(IMGUI_BACKENDS ${QW_SYS}/share/imgui/backends)
add_library(imgui_backends STATIC
  ${IMGUI_BACKENDS}/imgui_impl_glfw.cpp
  ${IMGUI_BACKENDS}/imgui_impl_opengl3.cpp)
target_include_directories(imgui_backends PUBLIC ${QW_SYS}/include/imgui/backends)
target_link_libraries(imgui_backends PUBLIC PkgConfig::DEPS OpenGL::GL)

# wss for the WebSocket client: OpenSSL from the sysroot; Beast and Asio are headers (the
# sysroot's include/boost), so their target carries nothing of its own here.
add_library(OpenSSL::Crypto INTERFACE IMPORTED)
target_link_libraries(OpenSSL::Crypto INTERFACE ${QW_SYS}/lib/libcrypto.a ws2_32 crypt32 advapi32 user32 bcrypt)
add_library(OpenSSL::SSL INTERFACE IMPORTED)
target_link_libraries(OpenSSL::SSL INTERFACE ${QW_SYS}/lib/libssl.a OpenSSL::Crypto)
add_library(boost_kopf INTERFACE)
