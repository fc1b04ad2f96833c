# A second instance in the same session ends at once with 0 and leaves the first running.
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
echo "second-instance check passed"
