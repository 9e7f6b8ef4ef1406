# The application with real audio: a unit impulse into its JACK inputs comes back as
# the dry half at once and the first echoes where the processor puts them.
. "$(dirname "$0")/harness.sh"
harness_init
start_xvfb
rate=48000 period=256
start_jack $rate $period

"$VORRA_TOOL" write-settings "$(settings_file)" shouldMuteInput=0
start_app
wait_for_app_ports
"$VORRA_JACK_IO" "$WORK/answer.raw" 16384 "Vorra Kelm:in_1" "Vorra Kelm:in_2" "Vorra Kelm:out_1" "Vorra Kelm:out_2"
"$VORRA_TOOL" impulse-check "$WORK/answer.raw" $rate $period || fail "wrong answer to an impulse"
quit_app
echo "PASS"
