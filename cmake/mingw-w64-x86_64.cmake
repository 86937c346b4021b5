# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads
# variant, g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-win --target volra
# gives build-win/volra.exe, linked statically: it needs no DLL beside the
# system's own.  Where wine is installed, the test programs run under it
# (cmake/wine_run.sh), so ctest works in the build tree as in a native one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOLRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOLRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOLRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VOLRA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VOLRA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtime and the threads library inside each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(VOLRA_WINE wine)
if(VOLRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh)
endif()
