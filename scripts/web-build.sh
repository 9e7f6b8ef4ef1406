#!/bin/sh
# Builds the browser page into build-web/: the effect compiled to WebAssembly from the
# plug-in's own sources (plugin/Effect.cpp and the sample loop), beside the page's
# static files.
set -eu
cd "$(dirname "$0")/.."
OUT=build-web
mkdir -p "$OUT"

# Debian's emscripten runs its tools with the machine's node, which finds Debian's
# JavaScript modules only through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# The same arithmetic as the plug-in: IEEE single precision as written, no fused
# multiply-add the code does not write. SIMD128 carries the loop's four-lane vectors.
EXPORTS="_vk_parameter_count,_vk_max_block,_vk_parameter_id,_vk_parameter_name,_vk_parameter_default,\
_vk_value_text,_vk_create,_vk_destroy,_vk_set,_vk_get,_vk_left,_vk_right,_vk_process,_vk_settle,_vk_level"
flock /tmp/vorra-build.lock em++ -std=c++17 -O3 -msimd128 -ffp-contract=off -fno-fast-math -fno-exceptions \
  -Wall -Wextra -Wno-psabi -Iplugin \
  plugin/Effect.cpp plugin/SampleLoop.cpp web/engine/KelmWeb.cpp \
  --no-entry -sSTANDALONE_WASM=1 -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_FUNCTIONS="$EXPORTS" \
  -o "$OUT/kelm.wasm"

# The page's static files beside the engine, and the zip of the whole page with its notices.
scripts/web-pack.sh "$OUT"
