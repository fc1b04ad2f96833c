# Content that is no file where the configuration names one (a FIFO for a model or the
# background, a folder for the background): the program does not wait on it but fails its start
# with the box within seconds; once the box is answered it ends with 0.
source "$(dirname "$0")/common.sh"

content="$(dirname "$PROGRAM")/Sorvelin"
for case in fifo:Aria.vks fifo:Stage.png folder:Stage.png fifo:Aria.png; do
  kind="${case%%:*}" file="${case#*:}"
  rm -rf "$work/bare"
  mkdir -p "$work/bare"
  cp "$PROGRAM" "$work/bare/sorvelin"
  cp -r "$content" "$work/bare/Sorvelin"
  rm -f "$work/bare/Sorvelin/$file"
  if [ "$kind" = fifo ]; then mkfifo "$work/bare/Sorvelin/$file"; else mkdir "$work/bare/Sorvelin/$file"; fi
  start_program "$work/bare/sorvelin"
  wait_for_window "Error" 20 || fail "no error box with a $kind for $file"
  box="$(xwininfo -root -tree | grep '"Error"' | head -1 | awk '{print $1}')"
  xdotool windowfocus "$box"
  xdotool key Return
  wait_for_exit "$pid" 15 || fail "the program did not end after the box ($kind for $file)"
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status ($kind for $file)"
done
echo "outside-files check passed"
