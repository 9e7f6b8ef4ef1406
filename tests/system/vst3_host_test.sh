# The VST3 bundle in a host built on the framework's own hosting classes: parameters,
# buses, state round trip, and output identical to the processor driven directly, at
# the defaults and with every part of the engine busy.
. "$(dirname "$0")/harness.sh"
harness_init
start_xvfb

run_case() {
    local name=$1; shift
    echo "case: $name"
    "$VORRA_TOOL" render "$WORK/$name" "$@"
    "$VORRA_VST3_HOST" "$VORRA_VST3_BUNDLE" "$WORK/$name" "$@" || fail "$name: the hosted VST3 differs from the processor"
}

run_case defaults
run_case busy size=0.8 gravity=0.9 damping=0.2 shimmer=0.7 scatter=0.6 chop=0.4 drift=0.8 mix=0.7
run_case frozen freeze=1 mix=1
echo "PASS"
