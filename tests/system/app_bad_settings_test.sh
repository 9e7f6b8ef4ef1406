# Damaged settings files: the application starts at the defaults, shows no message box,
# does not crash, and its quit writes a sound file again. Arguments, when given, replace
# the list of damaged "filterState" texts.
. "$(dirname "$0")/harness.sh"
start_app_session

run_with_settings() {
    local case=$1
    echo "case: $case"
    start_app
    local windows
    windows=$(visible_windows | tr '\n' '|')
    [ "$windows" = "Vorra Kelm|" ] || fail "$case: unexpected windows: $windows"
    quit_app
    "$VORRA_TOOL" check-settings "$(settings_file)" || fail "$case: no sound default state written at quit"
}

if [ $# -eq 0 ]; then
    printf '<?xml version="1.0"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="9.AAA' > "$(settings_file)"
    run_with_settings "malformed XML"

    # The framework's parser reads the file itself at start-up: one that ends inside a
    # character reference once made it read past the end of its text.
    printf '<?xml version="1.0"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>&#x' > "$(settings_file)"
    run_with_settings "a character reference cut by the end of the file"

    # A processing instruction inside text once made the parser loop for ever at start-up.
    printf '<?xml version="1.0"?>\n<PROPERTIES>x<?p?>y\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' > "$(settings_file)"
    run_with_settings "a processing instruction inside text"

    # Encodings that decode to nothing, to a short block, to a huge zeroed block and to noise.
    set -- "not encoded at all" "" "." "401.%%%%%%%%" "2147483647.A" "random:401"
fi

for text in "$@"; do
    "$VORRA_TOOL" write-settings "$(settings_file)" "filterState=$text"
    run_with_settings "filterState \"$text\""
done
echo "PASS"
