# Closing the window ends the process with 0.
source "$(dirname "$0")/common.sh"

start_program "$PROGRAM"
wait_for_window "Sorvelin!" 20 || fail "no main window"
sleep 2
"$CLOSE_WINDOW" "Sorvelin!" || fail "could not ask the window to close"
wait_for_exit "$pid" 15 || fail "closing the window did not end the program"
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "close check passed"
