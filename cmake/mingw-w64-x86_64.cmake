# Cross-building for 64-bit Windows with the mingw-w64 compilers
# (Debian: g++-mingw-w64-x86-64-win32):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# MinGW's compilers come in two thread models: win32 for the program, which
# uses no threads (Debian: g++-mingw-w64-x86-64-win32), and posix for the
# tests, whose GoogleTest needs std::mutex (g++-mingw-w64-x86-64-posix).
# The same GCC either way: only the threads' runtime differs.
if(NOT VELMORA_MINGW_THREADS)
  set(VELMORA_MINGW_THREADS win32)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_MINGW_THREADS)
set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-${VELMORA_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-${VELMORA_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Headers and libraries come from the Windows side only; programs run here.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must not offer this machine's own (Linux) libraries either.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${mingw_triplet}/lib/pkgconfig)
