# The LV2 build in Audacity, under Xvfb with a window manager, driven through its
# mod-script-pipe module: at start-up Audacity checks every new plug-in by
# instantiating it and registers this one as valid, with no "incompatible plugin"
# notice; its scripting lists the effect among its commands; and the effect applied
# with its defaults to an imported clip changes the audio. (Audacity 3.2 ignores
# scripted parameter values for LV2 effects, peers included, so the defaults are what
# it applies. It offers the maximum block length in 8 bytes under atom:Int;
# system.lv2_hosts renders with that offer.)
. "$(dirname "$0")/harness.sh"
harness_init
start_xvfb
export LV2_PATH="$(dirname "$VORRA_LV2_BUNDLE")"
openbox >"$WORK/openbox.log" 2>&1 &
harness_track $!

# Audacity's settings: the scripting module on (with the date of the module file it
# expects, or it asks again), its own temporary folder, no splash screen.
module=/usr/lib/audacity/modules/mod-script-pipe.so
mkdir -p "$HOME/.config/audacity" "$WORK/audacity-temp"
cat >"$HOME/.config/audacity/audacity.cfg" <<CFG
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$WORK/audacity-temp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
CFG
pipe=/tmp/audacity_script_pipe
start_audacity() {
    rm -f "$pipe".*."$(id -u)"
    audacity >"$WORK/audacity.log" 2>&1 &
    AUDACITY_PID=$!
    harness_track $AUDACITY_PID
    wait_until 90 xdotool search --name "^Audacity$" >/dev/null || fail "Audacity shows no window"
}

# The first start registers the plug-ins; its script pipe does not answer here, so the
# commands go to a second start.
start_audacity
registry="$HOME/.config/audacity/pluginregistry.cfg"
wait_until 60 grep -qs "^Path=https://vorra.audio/plugins/kelm$" "$registry" || fail "Audacity did not register the plug-in"
grep -A12 "^Path=https://vorra.audio/plugins/kelm$" "$registry" | grep -q "^Valid=1" || fail "Audacity registered the plug-in as invalid"
! xdotool search --name "ncompatible" >/dev/null || fail "Audacity reports an incompatible plug-in"
sleep 2
stop_process $AUDACITY_PID
start_audacity
wait_until 30 test -p "$pipe.to.$(id -u)" || fail "Audacity opened no script pipe"
sleep 5

# One command: the reply pipe is opened for reading before the command is written
# (each end waits for the other), and the reply ends with the command's status.
audacity_command() {
    local reply="$WORK/reply.$RANDOM"
    timeout 120 cat "$pipe.from.$(id -u)" >"$reply" &
    timeout 60 sh -c 'echo "$1" >"$2"' - "$1" "$pipe.to.$(id -u)" || fail "Audacity takes no command"
    wait_until 110 grep -q "^BatchCommand finished" "$reply" || fail "Audacity does not answer '$1'"
    grep -q "^BatchCommand finished: OK" "$reply" || { cat "$reply" >&2; fail "Audacity refuses '$1'"; }
    cat "$reply"
}
audacity_command "GetInfo: Type=Commands Format=Brief" >"$WORK/commands.txt"
effect=$(awk -F'"' '$4 == "Vorra Kelm" { print $2 }' "$WORK/commands.txt")
[ -n "$effect" ] || fail "Audacity lists no command for the effect"
echo "Audacity lists the effect as $effect"

sox -n -r 48000 -c 2 -b 16 "$WORK/in.wav" synth 2 pluck 220 pluck 330 vol 0.5
audacity_command "Import2: Filename=$WORK/in.wav" >/dev/null
audacity_command "SelectAll:" >/dev/null
audacity_command "$effect:" >/dev/null
audacity_command "Export2: Filename=$WORK/out.wav NumChannels=2" >/dev/null
[ -s "$WORK/out.wav" ] || fail "Audacity exported nothing"
python3 - "$WORK/in.wav" "$WORK/out.wav" <<'PY' || fail "the exported audio is not changed by the effect"
import sys, wave
a, b = (wave.open(p) for p in sys.argv[1:3])
fa, fb = a.readframes(a.getnframes()), b.readframes(b.getnframes())
changed = sum(x != y for x, y in zip(fa, fb))
print("in %d frames, out %d frames; %d of %d bytes changed" % (a.getnframes(), b.getnframes(), changed, len(fa)))
sys.exit(0 if a.getnframes() == b.getnframes() and changed > len(fa) // 4 else 1)
PY
echo "PASS"
