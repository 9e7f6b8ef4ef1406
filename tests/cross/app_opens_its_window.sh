# The Windows application under Wine starts, opens the audio device (ALSA's null
# device through Wine's driver) and shows its window; started as its program or as the
# shell starts a shortcut to it.
#   app_opens_its_window.sh APP.exe|SHORTCUT.lnk   (on a display: cross.sh runs ctest under xvfb-run)
set -eu
app=$1
work=$(mktemp -d /tmp/vorra-cross.XXXXXX)
# The shell returns once it has started a shortcut's program, so only a program started
# directly is watched for ending early.
case $app in
    *.lnk) wine start /unix "$app" >"$work/app.log" 2>&1; pid="" ;;
    *) wine "$app" >"$work/app.log" 2>&1 & pid=$! ;;
esac
trap '[ -z "$pid" ] || kill $pid 2>/dev/null; wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 120); do
    if window=$(xdotool search --onlyvisible --name '^Vorra Kelm$' 2>/dev/null | head -n 1) && [ -n "$window" ]; then
        geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
        echo "window $window, $geometry"
        echo PASS
        exit 0
    fi
    [ -z "$pid" ] || kill -0 $pid 2>/dev/null || { cat "$work/app.log"; echo "FAIL: the application ended"; exit 1; }
    sleep 0.5
done
cat "$work/app.log"
echo "FAIL: no window named 'Vorra Kelm' within a minute"
exit 1
