# Cross-builds the Windows program (x86_64) with Debian's mingw-w64, the g++
# whose threads are POSIX threads (winpthread), so that std::thread and
# std::mutex exist. scripts/windows-deps builds the libraries with this file
# too, so they and the program share one compiler and one set of flags.
#
# Everything is linked static: a program needs no DLL but Windows' own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUENLAR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENLAR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENLAR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUENLAR_MINGW_TRIPLET}-windres)

# Where the libraries are: mingw-w64's own folder (its C runtime, the
# Windows import libraries, Debian's mingw zlib) and the prefix that
# scripts/windows-deps fills (QUENLAR_WINDOWS_DEPS, by default the one in
# this tree's build folder).
if(NOT QUENLAR_WINDOWS_DEPS)
  get_filename_component(QUENLAR_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix" ABSOLUTE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUENLAR_WINDOWS_DEPS)
set(QUENLAR_MINGW_ROOT /usr/${QUENLAR_MINGW_TRIPLET})

set(CMAKE_FIND_ROOT_PATH "${QUENLAR_WINDOWS_DEPS}" "${QUENLAR_MINGW_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${QUENLAR_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Debian's mingw zlib, by path: a search would take its import library and
# with it a zlib1.dll beside the program.
set(ZLIB_INCLUDE_DIR "${QUENLAR_MINGW_ROOT}/include" CACHE PATH "zlib's headers (mingw-w64)")
set(ZLIB_LIBRARY "${QUENLAR_MINGW_ROOT}/lib/libz.a" CACHE FILEPATH "zlib, static (mingw-w64)")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
