# Settings that cannot be written. Root writes through permission bits, so the tests
# use what stops root too: a settings folder that is a plain file, and a process whose
# file-size limit is zero (every write fails with EFBIG instead of a signal).
. "$(dirname "$0")/harness.sh"
rate=48000 period=256
start_app_session $rate $period

# 1. ~/.config is a file: nothing can be read or written there.
rm -rf "$HOME/.config"
echo "not a folder" > "$HOME/.config"
start_app
quit_app
[ "$(cat "$HOME/.config")" = "not a folder" ] || fail "the file in place of the settings folder changed"

# 2. The settings can be read but not written: the application still plays, and the
#    failed save at quit leaves the old file whole.
rm -f "$HOME/.config"
mkdir "$HOME/.config"
"$VORRA_TOOL" write-settings "$(settings_file)" shouldMuteInput=0 "filterState=params:size=0.5"
cp "$(settings_file)" "$WORK/settings.before"
start_app bash -c 'trap "" XFSZ; ulimit -f 0; exec "$0"'
check_app_impulse_response $rate $period
quit_app
cmp "$(settings_file)" "$WORK/settings.before" || fail "the failed save damaged the settings file"
echo "PASS"
