#!/bin/bash
# The Windows application and VST3 editor at the screen's scale, under Wine on a
# 3840x2160 screen. The application at the system DPI 96, 144 and 192 (LogPixels) opens
# at 1, 1.5 and 2 times its size. The VST3 editor in the framework's hosting classes
# takes the host's scale, 1, 1.25, 1.5 and 2 in one open window; in a host that passes
# none, its parent window's DPI, 144 and 192. Each is drawn at the screen's resolution,
# everything where it is at 1x (the Windows build draws its text with the system's
# fonts, so the native offscreen drawing is no reference here: drawn_at_scale.py
# without it).
#   window_at_the_screen_scale.sh APP.exe VST3_HOST.exe BUNDLE.vst3
set -eu
app=$1 host=$2 bundle=$3
. "$(dirname "$0")/../system/harness.sh"
. "$(dirname "$0")/../scale/scale.sh"
. "$(dirname "$0")/../editor-window/window.sh"
harness_init

# Wine's programs take the display they start with, and the DPI when the server starts.
set_dpi() {
    wineserver -k 2>/dev/null || true
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    wineserver -w
}
trap 'wineserver -k 2>/dev/null || true; wine reg delete "HKCU\\Control Panel\\Desktop" /v LogPixels /f >/dev/null 2>&1; wineserver -w; harness_cleanup' EXIT
wineserver -k 2>/dev/null || true
start_scaled_xvfb 1

window_size() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

# The application: its window holds the editor at the scale, its frame and title bar
# at the same scale around it.
for dpi in 96 144 192; do
    set_dpi $dpi
    wine "$app" >"$WORK/app-$dpi.log" 2>&1 &
    APP_PID=$!
    harness_track $APP_PID
    WINDOW=$(wait_for_window "Vorra Kelm")
    sleep 2 # its first paints
    echo "application at $dpi dpi: window $(window_size "$WINDOW")"
    if [ $dpi = 96 ]; then
        grab_editor "$WORK/app-one.png"
    elif [ $dpi = 192 ]; then
        EDITOR_SCALE=2 grab_editor "$WORK/app-two.png"
        expect_sharp_at 2 "$WORK/app-two.png" "$WORK/app-one.png"
    else
        w=$(window_size "$WINDOW"); w=${w%x*}
        [ "$w" -ge 1290 ] && [ "$w" -le 1300 ] || fail "the application at 144 dpi is $w wide, not 1290 and its frame"
    fi
    stop_process $APP_PID
done

# The VST3 editor, each capture against the editor at the host's scale 1. The
# framework's Windows host opens the module inside the bundle; the bare host, the bundle.
module=$(winepath -w "$(find "$bundle/Contents/x86_64-win" -name '*.vst3' -type f | head -n 1)")
bundle=$(winepath -w "$bundle")
show_editor() {
    local what=$1; shift
    wine "$host" "$@" >"$WORK/host.out" 2>"$WORK/host.log" &
    HOST_PID=$!
    harness_track $HOST_PID
    local name
    for name in $names; do
        expect_vst3_editor "$what" "$name" "${name/none/$desktop}" expect_sharp_at
    done
    wait $HOST_PID || fail "$what: the host failed: $(cat "$WORK/host.log")"
}
set_dpi 96
names="1 1.25 1.5 2" desktop=1 show_editor "host's scale" --editor "$module" 2 1 1.25 1.5 2
for dpi in 144 192; do
    set_dpi $dpi
    names=none desktop=$(python3 -c "print($dpi / 96)") show_editor "no scale from the host, $dpi dpi" \
        --editor-without-scale "$bundle" 2
done

echo PASS
