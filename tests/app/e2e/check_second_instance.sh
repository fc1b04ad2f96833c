# A second instance in the same session ends at once with 0 and leaves the first running; without
# a usable lock folder the program starts all the same.
source "$(dirname "$0")/common.sh"

start_program "$PROGRAM"; first=$pid
wait_for_window "Sorvelin!" 20 || fail "no main window"
start=$(date +%s%N)
set +e
timeout 10 "$PROGRAM"
second_status=$?
set -e
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$second_status" -eq 0 ] || fail "second instance exit status $second_status"
[ "$elapsed_ms" -lt 5000 ] || fail "second instance took ${elapsed_ms} ms to leave"
[ "$(xwininfo -root -tree | grep -c '"Sorvelin!"')" -eq 1 ] || fail "a second window appeared"
kill -0 "$first" || fail "the first instance ended"
kill -TERM "$first"
wait_for_exit "$first" 15 || fail "the first instance did not end"

# No lock can be set up (no runtime folder, and the temporary folder's name taken by a file): the
# program starts anyway, without the lock, and says so.
mkdir "$work/temporary"
touch "$work/temporary/Sorvelin-$(id -u)"
: >"$work/program.log"
XDG_RUNTIME_DIR= TMPDIR="$work/temporary" start_program "$PROGRAM"; unguarded=$pid
wait_for_window "Sorvelin!" 20 || fail "no main window without the lock"
grep -q "cannot take the single-instance lock: .*; starting without it" "$work/program.log" ||
  fail "no word on standard error of starting without the lock"
xwininfo -root -tree | grep -q '"Error"' && fail "a box appeared without the lock"
kill -TERM "$unguarded"
wait_for_exit "$unguarded" 15 || fail "the instance without the lock did not end"
echo "second-instance check passed"
