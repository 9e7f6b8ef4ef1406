#!/bin/sh
# Cross-builds the product for another platform, runs its tests under an emulator and
# packages it:
#   ./scripts/cross.sh windows-x64   # MinGW-w64; tests under Wine; an installer and a zip
#   ./scripts/cross.sh linux-arm64   # aarch64 GCC; tests under qemu-user; a .deb
# The native build (./scripts/build.sh) must exist: the tests compare the cross-built
# renderer's bytes with its renderer's. Builds go to build-<platform>/.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PLATFORM=${1:?usage: cross.sh windows-x64|linux-arm64}
BUILD_DIR=build-$PLATFORM
NATIVE_RENDER=$ROOT/build/tools/render/vorra-kelm-render
[ -x "$NATIVE_RENDER" ] || { echo "cross.sh: build natively first (./scripts/build.sh)" >&2; exit 1; }

extra=""
case $PLATFORM in
    windows-x64)
        ./scripts/cross-deps.sh "$ROOT/build-deps/windows-x64"
        extra="-DVORRA_WINDOWS_DEPS=$ROOT/build-deps/windows-x64" ;;
    linux-arm64) ;;
    *) echo "cross.sh: unknown platform $PLATFORM" >&2; exit 2 ;;
esac

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/$PLATFORM.cmake" \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DVORRA_BUILD_BENCHMARKS=OFF -DVORRA_REFERENCE_RENDER="$NATIVE_RENDER" $extra >/dev/null
flock /tmp/vorra-build.lock cmake --build "$BUILD_DIR" --parallel "$(nproc)"

case $PLATFORM in
    windows-x64)
        # A Wine prefix of the build's own, a display for the framework's windows, and
        # ALSA's null device as the default so that WASAPI finds an output.
        export WINEPREFIX="$ROOT/$BUILD_DIR/wine" WINEDEBUG=-all
        export ALSA_CONFIG_PATH="$ROOT/$BUILD_DIR/alsa-null.conf"
        printf '</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n' > "$ALSA_CONFIG_PATH"
        # No .NET or browser engine in the prefix: nothing here needs them, and their
        # installers would ask.
        WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
        wineserver -w # the new prefix is complete before anything runs in it
        # Packed first: the tests install the installer.
        ./scripts/package-windows.sh "$BUILD_DIR"
        (cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure --timeout 1200)
        wineserver -k 2>/dev/null || true ;;
    linux-arm64)
        # qemu runs each process on one core: the unit tests' shards run side by side.
        (cd "$BUILD_DIR" && ctest --output-on-failure --timeout 1200 --parallel "$(nproc)")
        deb=$(BUILD_DIR=$BUILD_DIR VORRA_DEB_ARCH=arm64 ./scripts/package.sh --no-build)
        echo "$deb"
        # The arm64 package as lintian sees it: no error, and an arm64 architecture.
        report=$(lintian --tag-display-limit 0 "$deb" 2>&1) || true
        echo "$report"
        if echo "$report" | grep -q '^E:'; then echo "cross.sh: lintian reports errors in $deb" >&2; exit 1; fi
        [ "$(dpkg-deb --field "$deb" Architecture)" = arm64 ] || { echo "cross.sh: $deb is not arm64" >&2; exit 1; } ;;
esac
