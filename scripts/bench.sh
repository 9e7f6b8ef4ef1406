#!/bin/sh
# Builds and runs the benchmarks: processBlock through Google Benchmark (on the
# music-like input settled, gliding and on silence after a tail at blocks 32 to 1024;
# on steady noise in every build of the sample loop; the editor's repaints), then the
# renderer as a whole process on a 60-second stereo file (wall and CPU seconds, peak
# memory), then a folder of eight files rendered one at a time, on every core, and
# through GNU parallel (wall seconds and speed-up). Arguments go to the benchmark
# binary (for example --benchmark_filter='music/every-stage/.*/(32|256)/'). The
# whole-process figures through the LV2 and VST3 hosts: scripts/bench-hosts.sh.
# Takes the build lock while measuring, so no build on the machine competes.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
flock /tmp/vorra-build.lock cmake --build "$BUILD_DIR" --target vorra_bench vorra-kelm-render

grep -m1 'model name' /proc/cpuinfo
flock /tmp/vorra-build.lock "$BUILD_DIR/bench/vorra_bench" "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 16-bit stereo at 48 kHz: half-second noise bursts every two seconds.
bursts() { # FILE SECONDS SEED
python3 - "$@" <<'PY'
import array, random, sys, wave
rate, seconds = 48000, int(sys.argv[2])
random.seed(int(sys.argv[3]))
frames = array.array('h', bytes(4 * seconds * rate))
for i in range(seconds * rate):
    if (i // 24000) % 4 == 0:
        frames[2 * i] = random.randint(-8000, 8000)
        frames[2 * i + 1] = random.randint(-8000, 8000)
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(frames.tobytes())
PY
}
bursts "$work/in.wav" 60 1

render() {
    label=$1
    shift
    flock /tmp/vorra-build.lock /usr/bin/time -v "$BUILD_DIR/tools/render/vorra-kelm-render" --quiet --overwrite "$@" \
        "$work/in.wav" "$work/out.wav" 2>"$work/time.txt"
    awk -v label="$label" -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = (n == 3) ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2] }
        /User time/ { user = $2 }
        /System time/ { sys = $2 }
        /Maximum resident/ { rss = $2 }
        END { printf "renderer, 60 s file + 10 s tail, %-12s wall %.2f s  cpu %.2f s  (%.0fx realtime)  peak %.1f MiB\n",
                     label, wall, user + sys, 70 / (user + sys), rss / 1024 }' "$work/time.txt"
}
render defaults
render "every stage" --size 1 --gravity 1 --shimmer 1 --scatter 1 --chop 1 --drift 1 --mix 1

# A folder: eight 10-second files (each 20 s with the tail) to 24-bit FLAC.
mkdir "$work/folder"
for i in 1 2 3 4 5 6 7 8; do bursts "$work/folder/take$i.wav" 10 "$i"; done
cores=$(nproc)
renderer="$BUILD_DIR/tools/render/vorra-kelm-render"
folder() {
    label=$1
    shift
    rm -rf "$work/out" && mkdir "$work/out"
    flock /tmp/vorra-build.lock /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" >/dev/null
    read -r wall user sys < "$work/time.txt"
    [ -n "${serial:-}" ] || serial=$wall
    awk -v label="$label" -v wall="$wall" -v user="$user" -v sys="$sys" -v serial="$serial" 'BEGIN {
        printf "renderer, 8 files x 20 s to FLAC, %-22s wall %.2f s  cpu %.2f s  speed-up %.2fx\n", label, wall, user + sys, serial / wall }'
}
folder "--jobs 1" "$renderer" --quiet --jobs 1 --format flac --out-dir "$work/out" "$work"/folder/*.wav
folder "--jobs $cores (default)" "$renderer" --quiet --format flac --out-dir "$work/out" "$work"/folder/*.wav
folder "parallel -j $cores" parallel --will-cite -j "$cores" "$renderer" --quiet --format flac --out-dir "$work/out" {} ::: "$work"/folder/*.wav
