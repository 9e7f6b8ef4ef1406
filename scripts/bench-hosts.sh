#!/bin/sh
# Whole-process benchmarks through real host paths: the LV2 bundle in a small lilv host
# and the VST3 bundle in a host made of the framework's hosting classes
# (bench/hosts/), each playing 60 s of the music-like input (bench/MusicLikeInput.h)
# after the setting is sent, the smoothing settled and 10 s of ringing up; or 60 s of
# silence after that (silence), or silence throughout, the engine at rest (resting); or
# resting through the floor plug-in (bench/floor/), which does nothing on the same
# framework (floor): what a block costs any plug-in of this framework on that host path.
#
#   scripts/bench-hosts.sh [ROUNDS]      (default 5)
#
# For each host, setting, state and block size it runs the host and the same host with
# --pass-through (the plug-in not run in the measured 60 s) in turn, ROUNDS pairs, and
# prints the medians of each one's CPU time (user + system) and of the pair-by-pair
# difference: the plug-in's own cost for 60 s, and the realtime factor it gives.
# Narrow the run with HOSTS, SETTINGS, STATES and BLOCKS, for example
#   HOSTS=lv2 SETTINGS=every-stage BLOCKS="32 256" scripts/bench-hosts.sh 7
# INSTANCES=N runs N instances in each host, as a session of N tracks does (the
# figures are then the N instances' together).
# Each configuration holds the build lock while it runs, so no build competes with it
# and builds can go on between configurations.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${1:-5}
HOSTS=${HOSTS:-"lv2 vst3"}
SETTINGS=${SETTINGS:-"defaults long-ambient every-stage"}
STATES=${STATES:-"settled gliding silence resting"}
BLOCKS=${BLOCKS:-"32 64 256 1024"}
INSTANCES=${INSTANCES:-1}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets="VorraKelm_LV2 VorraKelm_VST3 vorra_lv2_bench_host vorra_vst3_bench_host"
case " $STATES " in *" floor "*) targets="$targets VorraFloor_LV2 VorraFloor_VST3" ;; esac
flock /tmp/vorra-build.lock cmake --build "$BUILD_DIR" --target $targets

artefacts="$BUILD_DIR/plugin/VorraKelm_artefacts/Release"
floor_artefacts="$BUILD_DIR/bench/floor/VorraFloor_artefacts/Release"
export LV2_PATH="$PWD/$artefacts/LV2:$PWD/$floor_artefacts/LV2"
lv2_host="$BUILD_DIR/bench/hosts/vorra_lv2_bench_host"
vst3_host="$BUILD_DIR/bench/hosts/vorra_vst3_bench_host_artefacts/Release/vorra_vst3_bench_host"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -m1 'model name' /proc/cpuinfo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $ROUNDS pairs each, medians"
printf '%-5s %-13s %-8s %5s %10s %14s %10s %9s\n' host setting state block "cpu s" "pass-through s" "plug-in s" realtime

# CPU seconds (user + system) of one whole run of the host, to the microsecond (the
# kernel's account of the finished process; /usr/bin/time rounds to 10 ms).
cpu() {
    python3 - "$@" <<'EOF'
import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
if status != 0:
    sys.exit("%s failed" % " ".join(sys.argv[1:]))
print("%.6f" % (usage.ru_utime + usage.ru_stime))
EOF
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() { # HOST SETTING STATE BLOCK
    case "$1 $3" in
        "lv2 floor") set -- "$@" "$lv2_host" https://vorra.audio/plugins/floor ;;
        "vst3 floor") set -- "$@" "$vst3_host" "$floor_artefacts/VST3/Vorra Floor.vst3" ;;
        lv2*) set -- "$@" "$lv2_host" https://vorra.audio/plugins/kelm ;;
        *) set -- "$@" "$vst3_host" "$artefacts/VST3/Vorra Kelm.vst3" ;;
    esac
    played=$3
    [ "$played" = floor ] && played=resting
    instances="--instances=$INSTANCES"
    : >"$work/pairs"
    r=0
    while [ "$r" -lt "$ROUNDS" ]; do
        full=$(cpu "$5" "$6" "$4" "$2" "$played" $instances)
        pass=$(cpu "$5" "$6" "$4" "$2" "$played" --pass-through $instances)
        echo "$full $pass" >>"$work/pairs"
        r=$((r + 1))
    done
    full=$(cut -d' ' -f1 "$work/pairs" | median)
    pass=$(cut -d' ' -f2 "$work/pairs" | median)
    plugin=$(awk '{ print $1 - $2 }' "$work/pairs" | median)
    awk -v h="$1" -v s="$2" -v st="$3" -v b="$4" -v f="$full" -v p="$pass" -v d="$plugin" 'BEGIN {
        printf "%-5s %-13s %-8s %5d %10.4f %14.4f %10.4f %8.0fx\n", h, s, st, b, f, p, d, (d > 0) ? 60 / d : 0 }'
}

for block in $BLOCKS; do
    for setting in $SETTINGS; do
        for state in $STATES; do
            for host in $HOSTS; do
                { flock 9 && measure "$host" "$setting" "$state" "$block"; } 9>>/tmp/vorra-build.lock
            done
        done
    done
done
