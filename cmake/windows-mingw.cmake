# Cross-builds for 64-bit Windows with Debian's MinGW-w64. The -posix compilers
# by name: the -win32 flavour has no std::thread or std::mutex, and installing
# it turns the unsuffixed x86_64-w64-mingw32-g++ into it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The only roots searched: the MinGW runtime, the libraries that
# tools/windows/build-deps.sh built (PIXHOARD_WINDOWS_DEPS) and the unpacked Qt
# (PIXHOARD_WINDOWS_QT); never the build machine's own Linux libraries.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${PIXHOARD_WINDOWS_DEPS} ${PIXHOARD_WINDOWS_QT})
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PIXHOARD_WINDOWS_DEPS PIXHOARD_WINDOWS_QT)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
