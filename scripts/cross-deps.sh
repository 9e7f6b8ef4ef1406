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
jpeg=$(ls -d libjpeg-turbo-*/ | head -n1)
configure_and_install "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
# The framework's JPEG reader asks for the library's internals, as Debian installs them,
# and includes the library inside a namespace of its own after windows.h, whose
# `boolean` would otherwise keep the library from declaring its own there (the two are
# the same type, so declaring it again is harmless).
cp "$jpeg/jpegint.h" "$PREFIX/include/"
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* declared in any namespace that includes this, as the framework needs */|' "$PREFIX/include/jconfig.h"
grep -q '^#if 1 /\* declared in any namespace' "$PREFIX/include/jconfig.h" || { echo "cross-deps.sh: jconfig.h has moved" >&2; exit 1; }
# FLAC with the optimisation Debian's own build ends up with (its -O2 after the
# project's -O3 -funroll-loops): the encoder's analysis is floating point with
# reassociation allowed, so other flags choose other (equally valid) frames.
configure_and_install "$(ls -d flac-*/ | head -n1)" -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="-O2 -funroll-loops -DNDEBUG" -DBUILD_SHARED_LIBS=OFF -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
    -DINSTALL_CMAKE_CONFIG_MODULE=OFF

echo "$versions" > "$STAMP"
