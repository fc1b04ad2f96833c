# Shared by the end-to-end checks, which run the real program under their own Xvfb server.
# Needs: PROGRAM (the sorvelin executable), OPENNI (the replay module's OpenNI folder),
# CLOSE_WINDOW (the close_window helper). Each check gets its own session folder, so that the
# single-instance lock of one check never meets another's.
set -euo pipefail

work="$(mktemp -d)"
trap 'stop_all; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/session"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export OPEN_NI_INSTALL_PATH="$OPENNI"

pids=()
stop_all() {
  for pid in "${pids[@]:-}"; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  done
}

# Starts the program in the background with its output kept for a failure's report; its process
# id lands in $pid.
start_program() {
  "$@" >>"$work/program.log" 2>&1 & pid=$!
  pids+=("$pid")
}

fail() {
  echo "FAIL: $*" >&2
  echo "display $DISPLAY; windows:" >&2
  xwininfo -root -tree 2>&1 | grep '"' | head -20 >&2 || true
  for started in "${pids[@]:-}"; do
    if [ -n "$started" ] && kill -0 "$started" 2>/dev/null; then
      echo "process $started is still running" >&2
    elif [ -n "$started" ]; then
      echo "process $started has ended" >&2
    fi
  done
  if [ -s "$work/program.log" ]; then
    echo "the program printed:" >&2
    tail -40 "$work/program.log" >&2
  fi
  exit 1
}

# Waits up to $2 seconds for a top-level window titled $1.
wait_for_window() {
  local title="$1" seconds="$2"
  for _ in $(seq $((seconds * 10))); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end; its exit status lands in $exit_status.
wait_for_exit() {
  local pid="$1" seconds="$2"
  for _ in $(seq $((seconds * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e
      wait "$pid"
      exit_status=$?
      set -e
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The colour of one pixel of a screenshot as "r,g,b".
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# The colour of one pixel of the screen as "r,g,b".
screen_pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# Watches the status disc for up to $1 seconds: it must show yellow (a user seen), then red (the
# skeleton tracked). Only the disc's pixel is grabbed: a whole-screen picture takes seconds on a
# busy machine, longer than a yellow phase.
expect_yellow_then_red() {
  local seconds="$1" saw_yellow=0 disc
  local deadline=$((SECONDS + seconds))
  while [ $SECONDS -lt $deadline ]; do
    disc="$(screen_pixel 16 16)"
    if [ "$disc" = "255,255,0" ]; then saw_yellow=1; fi
    if [ "$disc" = "255,0,0" ] && [ $saw_yellow -eq 1 ]; then return 0; fi
    sleep 0.3
  done
  [ $saw_yellow -eq 1 ] || fail "the disc never showed yellow"
  fail "the disc never turned red after yellow"
}

# Waits for the "Initialize Error" box over the open main window, answers it with Return and
# waits for process $pid to end with 0.
expect_failed_start() {
  wait_for_window "Error" 20 || fail "no error box"
  xwininfo -root -tree | grep -q '"Sorvelin!"' || fail "the main window is not open under the box"
  # SDL's box has no class hint: found by its title, focused, and answered with Return.
  local box
  box="$(xwininfo -root -tree | grep '"Error"' | head -1 | awk '{print $1}')"
  xdotool windowfocus "$box"
  xdotool key Return
  wait_for_exit "$pid" 15 || fail "the program did not end after the box"
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
}
