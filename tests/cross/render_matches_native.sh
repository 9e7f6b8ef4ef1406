# The cross-built renderer, under its emulator, against the native Linux x86-64 one:
# the same input and settings must give the same bytes, in every output format.
#   render_matches_native.sh NATIVE_RENDER CROSS_RENDER   (VORRA_EMULATOR: wine or qemu-aarch64)
set -eu
native=$1 cross=$2
work=$(mktemp -d /tmp/vorra-cross.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Four seconds of music-like input: plucked tones over quiet pink noise, fixed once
# here and handed to both renderers.
sox -R -n -r 48000 -c 1 left.wav synth 4 pluck A3 pluck A3 vol 0.5 : synth 4 pinknoise vol 0.05 2>/dev/null \
    || sox -R -n -r 48000 -c 1 left.wav synth 4 pluck A3 vol 0.5
sox -R -n -r 48000 -c 1 right.wav synth 4 pluck E4 vol 0.5
sox -M left.wav right.wav -b 24 input.wav
sox input.wav -r 44100 input-44k.wav

# A FLAC file's audio: the MD5 signature its header holds of the samples, and a hash of
# the samples as decoded.
flac_audio() {
    printf '%s %s\n' "$(od -A n -t x1 -j 26 -N 16 "$1" | tr -d ' \n')" "$(sox "$1" -t s32 - | md5sum | cut -c1-32)"
}

failed=0
check() {
    name=$1 out=$2 input=$3; shift 3
    "$native" --quiet "$@" "$input" "native-$name.$out"
    $VORRA_EMULATOR "$cross" --quiet "$@" "$input" "cross-$name.$out" 2>cross-stderr.txt \
        || { cat cross-stderr.txt; echo "FAIL: $name: the cross-built renderer failed"; failed=1; return; }
    if cmp -s "native-$name.$out" "cross-$name.$out"; then
        echo "same bytes: $name ($(wc -c <"native-$name.$out") bytes)"
    elif [ "$out" = flac ] && [ "$(flac_audio "native-$name.$out")" = "$(flac_audio "cross-$name.$out")" ]; then
        # The FLAC encoder's analysis is floating point that its build may reorder, so
        # another platform's libFLAC may choose other frames for the same samples.
        echo "same audio: $name (the same samples and the same MD5 signature; the encoder framed them differently)"
    else
        echo "FAIL: $name: the outputs differ"; cmp "native-$name.$out" "cross-$name.$out" | head -n 3; failed=1
    fi
}

check defaults wav input.wav --tail 2
check every-stage flac input.wav --tail 2 --size 0.8 --gravity 0.9 --damping 0.2 --shimmer 0.7 --scatter 0.6 --chop 0.4 --drift 0.8 --mix 0.7
check long-ambient aiff input.wav --tail 2 --size 0.9 --gravity 0.9 --damping 0.3 --drift 0.5 --mix 1 --bits 24 --block 32
check frozen-preset wav input.wav --tail 1 --preset Cathedral --freeze 1 --bits 16
check gliding-44k wav input-44k.wav --tail 1 --no-settle --block 1000 --damping 1 --size 0
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
