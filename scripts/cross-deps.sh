#!/bin/sh
# Builds the libraries the Windows build links and Debian ships no MinGW build of
# (libpng, libjpeg, FLAC), from Debian's own source packages, as static libraries
# into build-deps/windows-x64 (or the folder given). Does nothing when that folder
# already holds this script's result for the same source versions.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PREFIX=${1:-$ROOT/build-deps/windows-x64}
SOURCES="libpng1.6 libjpeg-turbo flac"
STAMP="$PREFIX/.built-from"
versions=$(for s in $SOURCES; do apt-cache showsrc "$s" | sed -n 's/^Version: //p' | head -n1; done | tr '\n' ' ')
if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$versions" ]; then
    exit 0
fi

WORK="$ROOT/build-deps/src"
rm -rf "$WORK" "$PREFIX" && mkdir -p "$WORK" "$PREFIX"
cd "$WORK"
apt-get source -q $SOURCES >/dev/null 2>&1 || apt-get source $SOURCES

configure_and_install() {
    src=$1; shift
    cmake -S "$src" -B "$src/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/windows-x64.cmake" -DVORRA_WINDOWS_DEPS="$PREFIX" \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW -Wno-dev "$@" >/dev/null
    flock /tmp/vorra-build.lock cmake --build "$src/build-windows" --parallel "$(nproc)" >/dev/null
    cmake --install "$src/build-windows" >/dev/null
}

configure_and_install "$(ls -d libpng1.6-*/ | head -n1)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT=/usr/x86_64-w64-mingw32
configure_and_install "$(ls -d libjpeg-turbo-*/ | head -n1)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
configure_and_install "$(ls -d flac-*/ | head -n1)" -DBUILD_SHARED_LIBS=OFF -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
    -DINSTALL_CMAKE_CONFIG_MODULE=OFF

echo "$versions" > "$STAMP"
