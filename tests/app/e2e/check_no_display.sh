# Without a display (none set, or one naming no server) the program must not run unseen on a
# driver that shows no window: it fails its start, says why (the box's words alone, without the
# toolkit's own about the box it could not show), ends with 0 and frees the lock.
source "$(dirname "$0")/common.sh"

lock="$XDG_RUNTIME_DIR/Sorvelin!.lock"
for display in "" ":4077"; do
  : >"$work/program.log"
  if [ -z "$display" ]; then
    start_program env -u DISPLAY "$PROGRAM"
  else
    start_program env DISPLAY="$display" "$PROGRAM"
  fi
  wait_for_exit "$pid" 30 || fail "the program runs on without a display (DISPLAY='$display')"
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status (DISPLAY='$display')"
  grep -q "no display" "$work/program.log" || fail "no word of the missing display"
  grep -qx "Error: Initialize Error" "$work/program.log" || fail "no start-up failure reported alone"
  flock -n "$lock" true || fail "the instance lock is still held"
done
echo "no-display check passed"
