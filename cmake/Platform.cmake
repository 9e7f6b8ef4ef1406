# What the Windows build needs beyond Linux's. Debian's framework package links the
# image libraries and zlib only on Linux and strips its bundled copies, so on Windows
# they are linked here (built by scripts/cross-deps.sh), static like everything else.
add_library(vorra_platform_libraries INTERFACE)
if(WIN32)
    find_library(VORRA_PNG_LIBRARY NAMES png16 png REQUIRED)
    find_library(VORRA_JPEG_LIBRARY NAMES jpeg REQUIRED)
    find_library(VORRA_ZLIB_LIBRARY NAMES z zlib REQUIRED)
    find_path(VORRA_PNG_INCLUDE_DIR png.h REQUIRED)
    target_include_directories(vorra_platform_libraries INTERFACE ${VORRA_PNG_INCLUDE_DIR})
    target_link_libraries(vorra_platform_libraries INTERFACE
        ${VORRA_PNG_LIBRARY} ${VORRA_JPEG_LIBRARY} ${VORRA_ZLIB_LIBRARY})
    # FLAC's headers declare its functions as DLL imports unless told it is linked statically.
    target_compile_definitions(vorra_platform_libraries INTERFACE FLAC__NO_DLL JUCE_USE_OGGVORBIS=0)
    # The Windows x64 stack is aligned to 16 bytes, and GCC does not realign it for the
    # AVX builds' 32- and 64-byte spills: unaligned moves cannot fault on them.
    target_compile_options(vorra_platform_libraries INTERFACE -Wa,-muse-unaligned-vector-move)
endif()
