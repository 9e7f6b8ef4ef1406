# The LV2 bundle: lilv reads it, it declares the nine parameters as control ports as the
# product defines them, and jalv hosts it on a JACK server, where an impulse gets the
# effect's answer.
. "$(dirname "$0")/harness.sh"
harness_init
rate=48000 period=256
start_jack $rate $period
uri=https://vorra.audio/plugins/kelm
export LV2_PATH="$(dirname "$VORRA_LV2_BUNDLE")"

lv2info "$uri" >"$WORK/lv2info.txt" 2>&1 || { cat "$WORK/lv2info.txt" >&2; fail "lv2info cannot read the bundle"; }
grep -q "Name: *Vorra Kelm" "$WORK/lv2info.txt" || fail "lv2info shows no plug-in named Vorra Kelm"
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    grep -q "Symbol: *$symbol\$" "$WORK/lv2info.txt" || fail "no port $symbol"
done
[ "$(grep -c 'lv2core#AudioPort' "$WORK/lv2info.txt")" -eq 4 ] || fail "expected four audio ports"
"$VORRA_TOOL" parameters - | python3 "$(dirname "$0")/lv2_params.py" "$VORRA_LV2_BUNDLE" "$WORK/lv2info.txt"

# jalv quits when its standard input ends, so it reads from a pipe held open here.
mkfifo "$WORK/jalv.in"
exec 3<>"$WORK/jalv.in"
jalv -x -n kelm "$uri" <&3 >"$WORK/jalv.log" 2>&1 &
harness_track $!
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    wait_until 30 jack_port_exists "kelm:$port" || { cat "$WORK/jalv.log" >&2; fail "jalv shows no port $port"; }
done
"$VORRA_JACK_IO" "$WORK/answer.raw" 16384 kelm:audio_in_1 kelm:audio_in_2 kelm:audio_out_1 kelm:audio_out_2
"$VORRA_TOOL" impulse-check "$WORK/answer.raw" $rate $period || fail "wrong answer to an impulse in jalv"
echo "PASS"
