# Cross-compiling Kestrune for 64-bit Windows with mingw-w64 (posix threads),
# against the static libraries that scripts/build-windows-deps builds into
# KESTRUNE_WINDOWS_PREFIX. Everything is linked statically: the program needs
# no DLL of the compiler's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRUNE_WINDOWS_PREFIX)
if(NOT KESTRUNE_WINDOWS_PREFIX)
  message(FATAL_ERROR "KESTRUNE_WINDOWS_PREFIX must name the prefix of scripts/build-windows-deps")
endif()
set(CMAKE_FIND_ROOT_PATH ${KESTRUNE_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${KESTRUNE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix alone, with the private requirements of static libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${KESTRUNE_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
