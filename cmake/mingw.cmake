# Cross-compiling for 64-bit Windows with Debian's mingw-w64. The -posix compilers are the
# ones whose libstdc++ has std::thread; everything is linked statically so the .exe runs alone.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QW_MINGW}-g++-posix)
set(CMAKE_ASM_COMPILER ${QW_MINGW}-gcc-posix)
set(CMAKE_RC_COMPILER ${QW_MINGW}-windres)
set(CMAKE_AR ${QW_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QW_MINGW}-ranlib CACHE FILEPATH "")

# QW_SYSROOT: the folder with the cross-built libraries (scripts/build-windows).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QW_SYSROOT)
set(CMAKE_FIND_ROOT_PATH /usr/${QW_MINGW})
if(QW_SYSROOT)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${QW_SYSROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
