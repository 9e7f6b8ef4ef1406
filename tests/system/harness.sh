# Shared set-up for the system tests: source it, then call the functions you need.
# Every test gets its own X display, JACK server name and HOME, so tests never share state
# and a machine with no display (CI) needs nothing started beforehand.
#
#   . "$(dirname "$0")/harness.sh"
#   harness_init            # temp dir in $WORK, fresh $HOME, cleanup on exit
#   start_xvfb              # exports DISPLAY
#   start_jack [rate] [period]   # exports JACK_DEFAULT_SERVER
#   wait_for_window "Vorra Kelm"  # prints the window id
#   start_app_session; start_app; quit_app   # the application (see below)

set -eu

harness_init() {
    WORK=$(mktemp -d /tmp/vorra-test.XXXXXX)
    export HOME="$WORK/home"
    mkdir -p "$HOME/.config"
    HARNESS_PIDS=""
    trap harness_cleanup EXIT
}

harness_cleanup() {
    local pid
    for pid in $HARNESS_PIDS; do
        [ "$pid" = "${JACK_PID:-}" ] || stop_process "$pid"
    done
    if [ -n "${JACK_PID:-}" ]; then
        if kill -0 "$JACK_PID" 2>/dev/null; then stop_process "$JACK_PID"; else release_jack_slot; fi
    fi
    rm -rf "$WORK"
}

# Asks a process to end and waits up to 10 s before killing it. jackd must end by
# itself: a killed server keeps its slot in the machine-wide JACK registry, which
# has room for only a few servers.
stop_process() {
    kill "$1" 2>/dev/null || return 0
    local i
    for i in $(seq 100); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null || true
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

# A desktop at a whole display scale, as a 4K screen's session sets it up: a 3840x2160
# screen at 96 x SCALE dpi that keeps its properties (-noreset), a work area on the
# root window (the framework reads a screen's scale only where there is one), the atoms
# a window manager makes, and an XSETTINGS manager announcing the scale, which the
# framework's windows follow first.
start_scaled_xvfb() {
    local scale=$1 n
    for n in $(seq 90 190); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 3840x2160x24 -dpi $((96 * scale)) -noreset -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
        harness_track $!
        export DISPLAY=":$n"
        wait_until 5 xdpyinfo >/dev/null 2>&1 || continue
        xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, 3840, 2160"
        # The atoms a desktop's window manager has made; a plug-in's window sets
        # properties named by them, and without a window manager they do not exist.
        local atom
        for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
                    _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
            xprop -root -f _VORRA_DESKTOP_ATOM 32a -set _VORRA_DESKTOP_ATOM "$atom"
        done
        echo "Gdk/WindowScalingFactor $scale" >"$WORK/xsettingsd.conf"
        xsettingsd -c "$WORK/xsettingsd.conf" >"$WORK/xsettingsd.log" 2>&1 &
        harness_track $!
        wait_until 5 xsettings_announced && return 0
        echo "xsettingsd did not take the screen" >&2
        return 1
    done
    echo "could not start Xvfb" >&2
    return 1
}
xsettings_announced() { grep -q "Took ownership of selection" "$WORK/xsettingsd.log"; }

start_jack() {
    local rate=${1:-48000} period=${2:-256}
    export JACK_DEFAULT_SERVER="vorra-$$-$RANDOM"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" >"$WORK/jackd.log" 2>&1 &
    JACK_PID=$!
    for _ in $(seq 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "could not start jackd" >&2
    cat "$WORK/jackd.log" >&2
    return 1
}

# A server that died by a signal still holds its registry slot; starting one of the
# same name reclaims the slot, and stopping that one properly frees it.
release_jack_slot() {
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy >>"$WORK/jackd.log" 2>&1 &
    JACK_PID=$!
    wait_until 10 jack_lsp >/dev/null 2>&1 || true
    stop_process "$JACK_PID"
    JACK_PID=""
    rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_* # what the dead server's clients left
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

# ---- The standalone application -------------------------------------------------------
# VORRA_APP is the built application (set by CMake).

settings_file() { echo "$HOME/.config/Vorra Kelm.settings"; }

# Polls a condition (a command) every 0.1 s for up to the given seconds.
wait_until() {
    local seconds=$1; shift
    local i
    for i in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A fresh HOME, a display and a JACK server for the application.
start_app_session() {
    harness_init
    start_xvfb
    start_jack "$@"
}

# Starts the application in the background (APP_PID) and waits for its window
# (APP_WINDOW) and its JACK ports. Extra arguments are a command prefix, e.g. a
# resource limit.
start_app() {
    "$@" "$VORRA_APP" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    harness_track $APP_PID
    APP_WINDOW=$(wait_for_window "Vorra Kelm")
    wait_for_app_ports
}

app_running() { kill -0 "$APP_PID" 2>/dev/null; }
app_stopped() { ! app_running; }

jack_port_exists() { jack_lsp 2>/dev/null | grep -qxF "$1"; }

# Waits for the application's two JACK inputs and two outputs.
wait_for_app_ports() {
    local port
    for port in in_1 in_2 out_1 out_2; do
        wait_until 30 jack_port_exists "Vorra Kelm:$port" || fail "no JACK port Vorra Kelm:$port"
    done
}

# Ids of the visible windows other than the root window.
visible_window_ids() {
    local root
    root=$(printf '%d' "$(xwininfo -root | awk '/Window id:/ { print $4 }')")
    xdotool search --onlyvisible --name '' 2>/dev/null | grep -vx "$root" || true
}

# Plays a unit impulse into the application's inputs, records its outputs and checks
# the answer against the processor driven directly at the same rate and block size.
check_app_impulse_response() {
    "$VORRA_JACK_IO" "$WORK/answer.raw" 16384 "Vorra Kelm:in_1" "Vorra Kelm:in_2" "Vorra Kelm:out_1" "Vorra Kelm:out_2"
    "$VORRA_TOOL" impulse-check "$WORK/answer.raw" "$1" "$2" || fail "wrong answer to an impulse"
}

# Names of the visible windows, one a line.
visible_windows() {
    local id
    for id in $(visible_window_ids); do
        xdotool getwindowname "$id" 2>/dev/null || true
    done
}

visible_window_count() { visible_window_ids | wc -l; }
window_count_is() { [ "$(visible_window_count)" -eq "$1" ]; }

# Clicks at a point given relative to the top-left corner of the window.
click_in_window() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local x=$2 y=$3
    [ "$x" -lt 0 ] && x=$((WIDTH + x))
    xdotool mousemove $((X + x)) $((Y + y)) click 1
}

# Quits through the window's close button as a user would, and checks that the
# application ends by itself with status 0.
quit_app() {
    local attempt status
    for attempt in 1 2 3; do
        app_running || break
        click_in_window "$APP_WINDOW" -12 12 || true
        wait_until 10 app_stopped && break
    done
    app_running && fail "the application did not quit after a click on its close button"
    status=0
    wait "$APP_PID" || status=$?
    [ "$status" -eq 0 ] || { cat "$WORK/app.log" >&2; fail "the application exited with status $status"; }
}
