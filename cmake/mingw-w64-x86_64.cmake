# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model, for
# std::thread and std::mutex). FRONTEND_WINDOWS_PREFIX names the folder the dependencies
# were built into (scripts/build-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix)
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(DEFINED ENV{FRONTEND_WINDOWS_PREFIX})
  set(FRONTEND_WINDOWS_PREFIX $ENV{FRONTEND_WINDOWS_PREFIX} CACHE PATH "The dependencies")
endif()
if(FRONTEND_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${FRONTEND_WINDOWS_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${FRONTEND_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${triple}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs that need no DLL beside them: the C and C++ runtimes and the thread library
# linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
