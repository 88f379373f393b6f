# Cross build for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64). The -posix
# compilers are needed: the default win32 thread model has no std::thread or std::mutex.
# Programs built with it run under Wine through wine-run.sh, which CTest uses as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime is the shared one (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll),
# as Qt's DLLs use it: one runtime in each process. wine-run.sh puts the runtime's folders on
# Wine's PATH; the deployed program carries the DLLs beside itself.

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
