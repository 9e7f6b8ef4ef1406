#!/bin/sh
# Builds and runs the benchmarks: processBlock through Google Benchmark, then the
# renderer as a whole process on a 60-second stereo file (wall and CPU seconds, peak
# memory). Arguments go to the benchmark binary (for example --benchmark_filter=Every).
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
# 60 s of 16-bit stereo at 48 kHz: half-second noise bursts every two seconds.
python3 - "$work/in.wav" <<'PY'
import array, random, sys, wave
rate = 48000
random.seed(1)
frames = array.array('h', bytes(4 * 60 * rate))
for i in range(60 * rate):
    if (i // 24000) % 4 == 0:
        frames[2 * i] = random.randint(-8000, 8000)
        frames[2 * i + 1] = random.randint(-8000, 8000)
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(frames.tobytes())
PY

render() {
    label=$1
    shift
    flock /tmp/vorra-build.lock /usr/bin/time -v "$BUILD_DIR/tools/render/vorra-kelm-render" --quiet "$@" \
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
