# The LV2 build in the hosts Linux users run besides a DAW, each from Debian's packages:
# every one renders a file with parameters set through its own means, and the samples
# are the renderer's (--no-settle, no tail) at the blocks that host processed.
#   - a lilv host offering everything, block lengths stored in 8 bytes, or nothing but
#     the sample rate (runs longer than the default maximum block are cut into pieces);
#   - ffmpeg's lv2 filter with c= values;
#   - a GStreamer lv2 element with properties;
#   - ecasound with -elv2: arguments;
#   - jalv's console, which sets a parameter by its symbol.
. "$(dirname "$0")/harness.sh"
harness_init
uri=https://vorra.audio/plugins/kelm
export LV2_PATH="$(dirname "$VORRA_LV2_BUNDLE")"
samples="python3 $(dirname "$0")/float_samples.py"

# 1.024 s of two plucked notes, 49152 frames: a whole number of blocks of 256 and 8192.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$WORK/in.wav" synth 1.024 pluck 220 pluck 330
$samples raw "$WORK/in.wav" >"$WORK/in.raw"
busy="size=0.8 gravity=0.9 damping=0.2 shimmer=0.7 scatter=0.6 chop=0.4 drift=0.8 mix=0.7 freeze=0"

# The renderer's samples at a block size, with the settings given as ID=VALUE.
reference() {
    local block=$1; shift
    local options="" setting
    for setting in "$@"; do options="$options --${setting%%=*} ${setting#*=}"; done
    # shellcheck disable=SC2086
    "$VORRA_RENDER" --quiet --overwrite --no-settle --tail 0 --block "$block" $options "$WORK/in.wav" "$WORK/reference.wav"
    $samples raw "$WORK/reference.wav" >"$WORK/reference-$block.raw"
}

echo "== a lilv host: what it offers, its maximum block, the frames it runs at once"
while read -r offered max run block; do
    # shellcheck disable=SC2086
    reference "$block" $busy
    # shellcheck disable=SC2086
    "$VORRA_LV2_GUEST_HOST" "$uri" render "$offered" "$max" "$run" "$WORK/in.raw" "$WORK/guest.raw" $busy \
        || fail "the lilv host offering '$offered' cannot render"
    $samples same "$WORK/guest.raw" "$WORK/reference-$block.raw" "lilv host, $offered, maximum $max, runs of $run" \
        || fail "the lilv host offering '$offered' does not give the renderer's samples at block $block"
done <<'CASES'
full 256 256 256
full 256 1024 256
long 512 512 512
none 0 24576 8192
CASES

echo "== ffmpeg's lv2 filter"
# ffmpeg hands the filter 4096 frames a run, whatever the frames before it hold.
reference 4096 size=0.8 mix=0.9 shimmer=0.5
ffmpeg -nostdin -loglevel error -i "$WORK/in.wav" \
    -af "lv2=p='${uri/:/\\:}':c=size=0.8|mix=0.9|shimmer=0.5" \
    -f f32le -c:a pcm_f32le "$WORK/ffmpeg.raw" || fail "ffmpeg cannot run the plug-in"
$samples same "$WORK/ffmpeg.raw" "$WORK/reference-4096.raw" "ffmpeg" || fail "ffmpeg's render is not the renderer's"

echo "== GStreamer's lv2 element"
element=$(gst-inspect-1.0 lv2 2>/dev/null | awk '/vorra/ { sub(":", "", $1); print $1 }')
[ -n "$element" ] || { gst-inspect-1.0 lv2 >&2; fail "GStreamer registers no element for the plug-in"; }
reference 256 size=0.3 gravity=0.5 chop=0.6
gst-launch-1.0 -q filesrc location="$WORK/in.wav" ! wavparse ! audioconvert \
    ! audiobuffersplit output-buffer-duration=256/48000 ! "$element" size=0.3 gravity=0.5 chop=0.6 \
    ! audioconvert ! audio/x-raw,format=F32LE,layout=interleaved ! filesink location="$WORK/gstreamer.raw" \
    || fail "GStreamer cannot run the plug-in"
$samples same "$WORK/gstreamer.raw" "$WORK/reference-256.raw" "GStreamer" || fail "GStreamer's render is not the renderer's"

echo "== ecasound"
# Parameters by position, in the parameter table's order (size gravity damping shimmer
# scatter chop drift mix freeze); ecasound gives 0 to every port not named.
reference 256 size=0.8 gravity=0.9 damping=0.2 shimmer=0.7 scatter=0.6 chop=0.4 drift=0.8 mix=0.7 freeze=0
ecasound -q -b:256 -f:f32_le,2,48000 -i:"$WORK/in.raw" -o:"$WORK/ecasound.raw" \
    -elv2:$uri,0.8,0.9,0.2,0.7,0.6,0.4,0.8,0.7,0 >"$WORK/ecasound.log" 2>&1 \
    || { cat "$WORK/ecasound.log" >&2; fail "ecasound cannot run the plug-in"; }
$samples same "$WORK/ecasound.raw" "$WORK/reference-256.raw" "ecasound" || fail "ecasound's render is not the renderer's"

echo "== jalv's console"
start_jack 48000 256
mkfifo "$WORK/jalv.in"
exec 3<>"$WORK/jalv.in"
stdbuf -oL jalv -x -n kelm "$uri" <&3 >"$WORK/jalv.log" 2>&1 &
harness_track $!
wait_until 30 jack_port_exists kelm:audio_out_1 || { cat "$WORK/jalv.log" >&2; fail "jalv does not start the plug-in"; }
echo "set size 0.9" >&3
echo "controls" >&3
wait_until 10 grep -q "size = 0.900000" "$WORK/jalv.log" || { cat "$WORK/jalv.log" >&2; fail "jalv's console cannot set size by its symbol"; }
! grep -q "no control named" "$WORK/jalv.log" || fail "jalv's console knows no control named size"
echo "PASS"
