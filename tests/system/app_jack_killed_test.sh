# The JACK server dies under the running application: it must not crash, its window
# must still answer (the Options menu opens and closes), and quitting still saves.
. "$(dirname "$0")/harness.sh"
start_app_session

start_app
kill -9 "$JACK_PID"   # the harness frees its registry slot afterwards
wait "$JACK_PID" 2>/dev/null || true

# Give the application a few seconds to notice; it must stay up throughout.
for _ in $(seq 30); do
    app_running || fail "the application died with the JACK server"
    sleep 0.1
done

windows_before=$(visible_window_count)
click_in_window "$APP_WINDOW" 37 13   # the Options button
wait_until 10 window_count_is $((windows_before + 1)) || fail "the Options menu did not open"
xdotool key Escape
wait_until 10 window_count_is "$windows_before" || fail "the Options menu did not close"

quit_app
"$VORRA_TOOL" check-settings "$(settings_file)" || fail "no valid state saved after the server died"
echo "PASS"
