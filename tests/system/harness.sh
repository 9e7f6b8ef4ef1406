# Shared set-up for the system tests: source it, then call the functions you need.
# Every test gets its own X display, JACK server name and HOME, so tests never share state
# and a machine with no display (CI) needs nothing started beforehand.
#
#   . "$(dirname "$0")/harness.sh"
#   harness_init            # temp dir in $WORK, fresh $HOME, cleanup on exit
#   start_xvfb              # exports DISPLAY
#   start_jack [rate] [period]   # exports JACK_DEFAULT_SERVER
#   wait_for_window "Vorra Kelm"  # prints the window id

set -eu

harness_init() {
    WORK=$(mktemp -d /tmp/vorra-test.XXXXXX)
    export HOME="$WORK/home"
    mkdir -p "$HOME/.config"
    HARNESS_PIDS=""
    trap harness_cleanup EXIT
}

# Stops what the test started, newest first. A JACK server must be allowed to exit by
# itself: one killed outright keeps its slot in the machine's server registry (eight
# slots), and once they are all taken no JACK server starts on the machine.
harness_cleanup() {
    local pid reversed="" waited
    for pid in $HARNESS_PIDS; do reversed="$pid $reversed"; done
    for pid in $reversed; do
        kill "$pid" 2>/dev/null || continue
        for waited in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}

# Remembers a background process so the cleanup stops it.
harness_track() { HARNESS_PIDS="$HARNESS_PIDS $1"; }

start_xvfb() {
    local n
    for n in $(seq 90 190); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
        harness_track $!
        export DISPLAY=":$n"
        for _ in $(seq 50); do
            xdpyinfo >/dev/null 2>&1 && return 0
            sleep 0.1
        done
    done
    echo "could not start Xvfb" >&2
    return 1
}

start_jack() {
    local rate=${1:-48000} period=${2:-256}
    export JACK_DEFAULT_SERVER="vorra-$$-$RANDOM"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" >"$WORK/jackd.log" 2>&1 &
    JACK_PID=$!
    harness_track $JACK_PID
    for _ in $(seq 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "could not start jackd" >&2
    cat "$WORK/jackd.log" >&2
    return 1
}

# Waits (up to 30 s) for a visible window with exactly this title; prints its id.
wait_for_window() {
    local title=$1 id
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1 || true)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    echo "no window titled '$title' appeared" >&2
    return 1
}

fail() { echo "FAIL: $*" >&2; exit 1; }
