# The application with real audio: a unit impulse into its JACK inputs comes back as
# the dry half at once and the first echoes where the processor puts them.
. "$(dirname "$0")/harness.sh"
rate=48000 period=256
start_app_session $rate $period

"$VORRA_TOOL" write-settings "$(settings_file)" shouldMuteInput=0
start_app
check_app_impulse_response $rate $period
quit_app
echo "PASS"
