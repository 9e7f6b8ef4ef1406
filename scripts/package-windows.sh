#!/bin/sh
# Packs a Windows build into <build>/vorra-kelm-<version>-windows-x64-setup.exe, the
# installer (packaging/windows/installer.nsi), and <build>/vorra-kelm-<version>-windows-x64.zip,
# the portable form: the VST3 bundle in its standard layout, the application, the
# renderer, the factory presets (state files and .vstpreset files) and the install note.
# The same build gives the same bytes in both.
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build-windows-x64}" && pwd)
version=$(sed -n 's/^project(VorraKelm VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vorra-kelm-$version-windows-x64
stage=$build/zip/$name
rm -rf "$build/zip" && mkdir -p "$stage/Presets"
artefacts=$build/plugin/VorraKelm_artefacts/Release

cp -r "$artefacts/VST3/Vorra Kelm.vst3" "$stage/"
cp "$artefacts/Standalone/Vorra Kelm.exe" "$stage/"
cp "$build/tools/render/vorra-kelm-render.exe" "$stage/"
cp -r "$build/presets/files/state" "$stage/Presets/State files"
cp -r "$build/presets/files/vst3" "$stage/Presets/VST3"
x86_64-w64-mingw32-strip --strip-unneeded "$stage/Vorra Kelm.exe" "$stage/vorra-kelm-render.exe" \
    "$stage/Vorra Kelm.vst3/Contents/x86_64-win/Vorra Kelm.vst3"
sed "s/@VERSION@/$version/" packaging/windows/INSTALL.txt | sed 's/$/\r/' > "$stage/INSTALL.txt"
# What the binaries hold besides the product's own code: the framework (and the VST3 SDK
# it carries), the codec and image libraries and zlib that scripts/cross-deps.sh and
# Debian's MinGW packages give, and the MinGW runtime that -static links in.
commit=$(scripts/source-archive.sh "$build/vorra-kelm-$version-source.tar.gz")
python3 packaging/notices.py --version "$version" --commit "$commit" --source "vorra-kelm-$version-source.tar.gz" \
    framework vst3-sdk flac libpng libjpeg-turbo zlib mingw-w64 > "$stage/LICENSE.txt.lf"
# UTF-8 with its mark, so that the installer's licence page shows the names in it rightly.
{ printf '\357\273\277'; sed 's/$/\r/' "$stage/LICENSE.txt.lf"; } > "$stage/LICENSE.txt"
rm "$stage/LICENSE.txt.lf"

rm -f "$build/$name.zip"
# Sorted, with fixed times.
(cd "$build/zip" && find "$name" -exec touch -d @0 {} + && find "$name" | LC_ALL=C sort | zip -qX "$build/$name.zip" -@)
echo "$build/$name.zip"
packaging/windows/make-installer.sh "$stage" "$version" "$build/$name-setup.exe"
echo "$build/$name-setup.exe"
echo "$build/vorra-kelm-$version-source.tar.gz"
