# The LV2 build in Audacity, under Xvfb with a window manager: at start-up Audacity
# checks every new plug-in by instantiating it and registers this one as valid, with
# no "incompatible plugin" notice. (Audacity offers the maximum block length in 8
# bytes under atom:Int; system.lv2_hosts renders with that offer.)
. "$(dirname "$0")/harness.sh"
harness_init
start_xvfb
export LV2_PATH="$(dirname "$VORRA_LV2_BUNDLE")"
openbox >"$WORK/openbox.log" 2>&1 &
harness_track $!

# Audacity's settings: its own temporary folder, no splash screen.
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
CFG

audacity >"$WORK/audacity.log" 2>&1 &
harness_track $!
registry="$HOME/.config/audacity/pluginregistry.cfg"
wait_until 90 xdotool search --name "^Audacity$" >/dev/null || fail "Audacity shows no window"
wait_until 60 grep -qs "^Path=https://vorra.audio/plugins/kelm$" "$registry" || fail "Audacity did not register the plug-in"
grep -A12 "^Path=https://vorra.audio/plugins/kelm$" "$registry" | grep -q "^Valid=1" || fail "Audacity registered the plug-in as invalid"
! xdotool search --name "ncompatible" >/dev/null || fail "Audacity reports an incompatible plug-in"
echo "PASS"
