# Windows x64 from Debian: MinGW-w64's POSIX-threads compilers, programs run under Wine.
# The framework and its helper tool are the build machine's own (give
# -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5); the codec and image libraries
# Windows lacks come from VORRA_WINDOWS_DEPS (scripts/cross-deps.sh builds them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(VORRA_WINDOWS_DEPS "" CACHE PATH "Where scripts/cross-deps.sh installed the Windows libraries")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VORRA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The compiler checks read this file again in projects of their own, in the same
# process, without the cache: they must not point pkg-config elsewhere.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORRA_WINDOWS_DEPS)
if(VORRA_WINDOWS_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} "${VORRA_WINDOWS_DEPS}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# Self-contained programs and plug-ins: no MinGW runtime DLLs to ship beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
