# Settings of the Windows build (cmake/mingw-w64-x86_64.cmake, the `windows`
# preset): the libraries are static, and the programs run under wine.

# Every program of the build (a test, its listing for ctest, a benchmark)
# runs through scripts/wine-run, in a wine prefix of this build folder.
set(QUENLAR_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine-run;${QUENLAR_WINE_PREFIX}")

# libcrypto from scripts/windows-deps is static: FindOpenSSL then links
# ws2_32 and crypt32 with it.
set(OPENSSL_USE_STATIC_LIBS TRUE)

# The rest of what a static libcrypto calls in Windows: advapi32 (its seed,
# from CryptGenRandom, and the event log) and user32 (the desktop's state).
function(quenlar_windows_link_openssl)
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES advapi32 user32)
endfunction()
