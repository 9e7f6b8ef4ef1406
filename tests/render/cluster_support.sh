# shellcheck shell=bash
# What the tests of the README's cluster recipes share: the recipes themselves, a
# folder of inputs, the batch renders to hold the recipes' outputs to, and the
# clean-up of every daemon a test starts. Source it after setting `render`.
. "$(dirname "${BASH_SOURCE[0]}")/../system/harness.sh"

RECIPES=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/render/cluster" && pwd)
README=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/README.md
# Shell globs sort the same for the test and for the jobs it starts.
export LC_ALL=C

# slurmd, munged and sshd run as root.
skip_unless_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: this test starts daemons that run as root"
        exit 77
    fi
}

# The README shows the recipe exactly as the test runs it, in a code block of its own.
readme_shows() {
    local block
    block=$'```sh\n'"$(cat "$RECIPES/$1")"$'\n```'
    if [[ "$(cat "$README")" != *"$block"* ]]; then
        echo "README.md does not show tools/render/cluster/$1 as it is" >&2
        return 1
    fi
}

# A dozen short files in dry/ in the formats, rates and widths people deliver in.
make_inputs() {
    mkdir -p "$1/dry"
    local name rate channels bits seconds synth
    while read -r name rate channels bits seconds synth; do
        # shellcheck disable=SC2086 # the synth column is several words
        sox -n -r "$rate" -c "$channels" -b "$bits" "$1/dry/$name" synth "$seconds" $synth vol 0.3
    done <<'INPUTS'
rain.wav      44100 2 16 0.6 pinknoise
bell.aiff     48000 1 24 0.4 sine 880
drone.flac    96000 2 24 0.5 sawtooth 55
pluck.wav     44100 2 16 0.8 pluck C3
hiss.flac     22050 1 16 0.3 whitenoise
chord.aif     48000 2 16 0.5 sine 220 sine 277
sweep.wav     88200 1 24 0.4 sine 100-4000
brown.aiff    32000 2 16 0.6 brownnoise
square.flac   44100 1 16 0.3 square 110
low.wav       48000 1 16 0.5 sine 40
tri.aiff      96000 2 24 0.3 triangle 330
mid.flac      48000 2 24 0.4 pinknoise
INPUTS
}

# The batch mode's renders of DIR/dry into $WORK/batch, with the recipes' options.
render_batch() {
    "$render" --quiet --format flac --out-dir "$WORK/batch" "$1"/dry/*
}

# N ports of 127.0.0.1 that nothing listens on, all different.
free_ports() {
    python3 -c '
import socket, sys
sockets = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))' "$1"
}

# The folder holds exactly the batch's files, each with the batch's bytes.
same_as_batch() {
    diff -u <(ls -A "$WORK/batch") <(ls -A "$1")
    local name
    for name in "$WORK"/batch/*; do
        cmp "$name" "$1/${name##*/}"
    done
}
