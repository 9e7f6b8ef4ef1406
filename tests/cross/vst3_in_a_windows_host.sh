# The Windows VST3 in a Windows host made of the framework's hosting classes, under
# Wine: parameters, buses, state round trip, and output identical to the processor
# driven directly, at the defaults and with every part of the engine busy.
#   vst3_in_a_windows_host.sh SYSTEM_TOOL.exe VST3_HOST.exe BUNDLE.vst3|--installed
# (--installed: the host finds the plug-in in the folders where VST3 plug-ins are installed)
set -eu
tool=$1 host=$2 bundle=$3
work=$(mktemp -d /tmp/vorra-cross.XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ "$bundle" = --installed ]; then
    module=--installed
else
    # The framework's Windows host opens the module inside the bundle.
    module=$(find "$bundle/Contents/x86_64-win" -name '*.vst3' -type f | head -n 1)
    [ -n "$module" ] || { echo "FAIL: no module in $bundle/Contents/x86_64-win"; exit 1; }
    module=$(winepath -w "$module")
fi

failed=0
run_case() {
    name=$1; shift
    echo "case: $name"
    wine "$tool" render "$(winepath -w "$work/$name")" "$@"
    wine "$host" "$module" "$(winepath -w "$work/$name")" "$@" \
        || { echo "FAIL: $name: the hosted VST3 differs from the processor"; failed=1; }
}
run_case defaults
run_case busy size=0.8 gravity=0.9 damping=0.2 shimmer=0.7 scatter=0.6 chop=0.4 drift=0.8 mix=0.7
run_case frozen freeze=1 mix=1
[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
