# Cross build for Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64, g++-mingw-w64-i686).
# The including toolchain file sets KORUMI_MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR. The
# "-posix" compilers are used: their C++ library has std::thread and std::mutex (through
# winpthread), which the "-win32" ones lack.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KORUMI_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORUMI_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORUMI_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${KORUMI_MINGW_TRIPLET}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${KORUMI_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The DLL and the programs need no MinGW DLL beside them: libgcc, libstdc++ and winpthread
# are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
