# A signal while the "Initialize Error" box is up ends the program with 0 and takes the box with
# it; a program killed outright takes its box along too. Either way the instance lock is free at
# once, so the next start is not turned away.
source "$(dirname "$0")/common.sh"

mkdir -p "$work/bare"
cp "$PROGRAM" "$work/bare/sorvelin"
lock="$XDG_RUNTIME_DIR/Sorvelin!.lock"

for signal in TERM INT KILL; do
  start_program "$work/bare/sorvelin"
  wait_for_window "Error" 20 || fail "no error box before SIG$signal"
  kill "-$signal" "$pid"
  wait_for_exit "$pid" 15 || fail "the program did not end on SIG$signal"
  if [ "$signal" != KILL ]; then
    [ "$exit_status" -eq 0 ] || fail "exit status $exit_status after SIG$signal"
  fi
  for _ in $(seq 100); do
    xwininfo -root -tree | grep -q '"Error"' || break
    sleep 0.1
  done
  ! xwininfo -root -tree | grep -q '"Error"' || fail "the box outlived the program after SIG$signal"
  flock -n "$lock" true || fail "the instance lock is still held after SIG$signal"
done
echo "box-signals check passed"
