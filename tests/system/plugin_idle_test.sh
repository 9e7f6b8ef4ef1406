# Loaded and idle, the plug-in rests: instantiated and activated in a lilv host, and
# loaded and prepared through the framework's VST3 hosting classes with no run loop,
# neither given a block, its threads do not wake, with one instance or eight. The
# framework's plug-in message thread used to wake every millisecond (about 1800
# wake-ups in the 2 s counted here), and the parameter state's flush timer twice a
# second per instance.
. "$(dirname "$0")/harness.sh"
harness_init
start_xvfb
export LV2_PATH="$(dirname "$VORRA_LV2_BUNDLE")"
seconds=2

# Wake-ups allowed in the time counted, whatever the number of instances: none are
# expected; this leaves room for one stray event a second.
limit=$seconds

check() {
    local what=$1 instances=$2; shift 2
    local line count
    line=$("$@") || fail "$what: the host failed"
    echo "$what: $line"
    count=$(echo "$line" | sed -n 's/.*idle: \([0-9]*\) wake-ups.*/\1/p')
    [ -n "$count" ] || fail "$what: no count in '$line'"
    [ "$count" -le "$limit" ] \
        || fail "$what: $count wake-ups in $seconds s with $instances instances loaded and idle"
}

for instances in 1 8; do
    check "LV2, $instances" $instances "$VORRA_LV2_GUEST_HOST" https://vorra.audio/plugins/kelm idle $instances $seconds
    check "VST3, $instances" $instances "$VORRA_VST3_HOST" --idle "$VORRA_VST3_BUNDLE" $instances $seconds
done
echo "PASS"
