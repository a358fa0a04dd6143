# Cross-compiles the Windows program, Xaltep.exe, with MinGW-w64 (the POSIX
# threads flavour) and runs what it builds, the tests included, under Wine:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything the runtime brings (libstdc++, libgcc, winpthread) is linked in,
# so the executables import nothing but the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine runs the tests; the program itself builds without it.
find_program(XALTEP_WINE NAMES wine wine64)
if(XALTEP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${XALTEP_WINE})
endif()
