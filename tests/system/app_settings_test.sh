# The application in a real window with a real JACK server: window, ports, a clean
# quit that saves the state, and a non-default state that survives a restart.
. "$(dirname "$0")/harness.sh"
start_app_session

start_app
ports=$(jack_lsp | grep '^Vorra Kelm:' | sort | tr '\n' ' ')
[ "$ports" = "Vorra Kelm:in_1 Vorra Kelm:in_2 Vorra Kelm:out_1 Vorra Kelm:out_2 " ] || fail "unexpected ports: $ports"
jack_lsp -p "Vorra Kelm:in_1" | grep -q "input" || fail "in_1 is not an input"
jack_lsp -p "Vorra Kelm:out_1" | grep -q "output" || fail "out_1 is not an output"
quit_app
"$VORRA_TOOL" check-settings "$(settings_file)" || fail "the first quit did not save the default state"

"$VORRA_TOOL" write-settings "$(settings_file)" "filterState=params:mix=0.25,freeze=1"
"$VORRA_TOOL" check-settings "$(settings_file)" mix=0.25 freeze=1
start_app
quit_app
"$VORRA_TOOL" check-settings "$(settings_file)" mix=0.25 freeze=1 || fail "the state did not survive a restart"
echo "PASS"
