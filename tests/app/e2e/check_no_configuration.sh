# A program without its product folder: the box "Initialize Error" appears over the empty window;
# once it is dismissed, the window closes and the process ends with 0.
source "$(dirname "$0")/common.sh"

mkdir -p "$work/bare"
cp "$PROGRAM" "$work/bare/sorvelin"
start_program "$work/bare/sorvelin"
wait_for_window "Error" 20 || fail "no error box"
xwininfo -root -tree | grep -q '"Sorvelin!"' || fail "the main window is not open under the box"
# SDL's box has no class hint: found by its title, focused, and answered with Return.
box="$(xwininfo -root -tree | grep '"Error"' | head -1 | awk '{print $1}')"
xdotool windowfocus "$box"
xdotool key Return
wait_for_exit "$pid" 15 || fail "the program did not end after the box"
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "no-configuration check passed"
