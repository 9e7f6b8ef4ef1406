#!/bin/sh
# Puts the page's static files beside the compiled engine in a build-web folder (the
# built-in sound made afresh, the factory preset table, the version in the page), and
# packs the whole page with its notices into <folder>/vorra-kelm-web-<version>.zip,
# with the source archive of the build it names beside it. The same tree gives the
# same bytes each time.
#   web-pack.sh [build-web]
set -eu
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-build-web}" && cd "${1:-build-web}" && pwd)
version=$(sed -n 's/^project(VorraKelm VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

for file in app.js kelm.js wav.js render.js render-worker.js player-worklet.js style.css; do
    cp web/$file "$out/$file"
done
sed "s/@VERSION@/$version/" web/index.html > "$out/index.html"
cp presets/presets.csv "$out/presets.csv"
python3 web/sound.py "$out/sound.wav"

# The engine holds the product's own code and the C and C++ runtime the compiler links in.
commit=$(scripts/source-archive.sh "$out/vorra-kelm-$version-source.tar.gz")
python3 packaging/notices.py --version "$version" --commit "$commit" --source "vorra-kelm-$version-source.tar.gz" \
    emscripten > "$out/LICENSE.txt"

name=vorra-kelm-web-$version
stage=$out/zip/$name
rm -rf "$out/zip" && mkdir -p "$stage"
for file in index.html app.js kelm.js wav.js render.js render-worker.js player-worklet.js style.css \
            presets.csv sound.wav kelm.wasm LICENSE.txt; do
    cp "$out/$file" "$stage/$file"
done
rm -f "$out/$name.zip"
# Sorted, with fixed times.
(cd "$out/zip" && find "$name" -exec touch -d @0 {} + && find "$name" | LC_ALL=C sort | zip -qX "$out/$name.zip" -@)
rm -rf "$out/zip"
echo "$out/$name.zip"
