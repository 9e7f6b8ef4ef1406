#!/bin/bash
# The application's real window shows exactly the offscreen render of the editor: at the
# defaults, and after a click on the freeze button.
. "$(dirname "$0")/../system/harness.sh"
. "$(dirname "$0")/window.sh"
APP=$1
SNAPSHOT=$2
open_app "$APP"

differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

"$SNAPSHOT" "$WORK/render.png"
grab_editor "$WORK/shown.png"
n=$(differing "$WORK/render.png" "$WORK/shown.png")
[ "$n" = 0 ] || fail "$n pixels of the window differ from the render at the defaults"

click_editor 276 56
park_mouse
grab_editor "$WORK/shown-frozen.png"
# Without a window manager the click hands the keyboard focus to the button only
# sometimes, so the window may show either focus state of the frozen editor.
"$SNAPSHOT" "$WORK/render-frozen.png" freeze
"$SNAPSHOT" "$WORK/render-frozen-focused.png" freeze focused
n=$(differing "$WORK/render-frozen.png" "$WORK/shown-frozen.png")
m=$(differing "$WORK/render-frozen-focused.png" "$WORK/shown-frozen.png")
[ "$n" = 0 ] || [ "$m" = 0 ] || fail "$n ($m with focus) pixels of the window differ from the render with freeze on"
echo "window matches the render"
