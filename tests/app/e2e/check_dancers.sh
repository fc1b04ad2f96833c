# The running program: the disc turns yellow, then red once the replayed user is tracked, over the
# background, with dancers around the middle; SIGTERM then ends it with 0.
# SCREENSHOT names where the last picture is kept.
source "$(dirname "$0")/common.sh"

# The installed replay settings, with a longer wait for the pose so the yellow disc is seen.
mkdir -p "$work/openni/var/lib/ni" "$work/openni/etc/replay"
sed 's/^pose_delay *=.*/pose_delay = 4s/' "$OPENNI/etc/replay/SorvelinReplay.ini" \
  > "$work/openni/etc/replay/SorvelinReplay.ini"
sed "s|configDir=\"[^\"]*\"|configDir=\"$work/openni/etc/replay\"|" \
  "$OPENNI/var/lib/ni/modules.xml" > "$work/openni/var/lib/ni/modules.xml"
export OPEN_NI_INSTALL_PATH="$work/openni"

start_program "$PROGRAM"
wait_for_window "Sorvelin!" 20 || fail "no main window"

expect_yellow_then_red 45
shot="$work/shot.png"

# Let the dancers move a little, then look at the picture.
sleep 2
import -window root "$shot"
cp "$shot" "${SCREENSHOT:-$work/kept.png}"
background="$(dirname "$PROGRAM")/Sorvelin/$(sed -n 's/^BACK=//p' "$(dirname "$PROGRAM")/Sorvelin/Sorvelin.ini" | tr -d '\r')"
[ -f "$background" ] || fail "no background image at $background"
# A corner far from the dancers shows the background texel for pixel.
expected="$(pixel "$background" 1900 40)"
actual="$(pixel "$shot" 1900 40)"
[ "$expected" = "$actual" ] || fail "corner pixel $actual, background has $expected"
# Around the middle of the picture the dancers cover the background.
differing="$(convert "$shot" "$background" -crop 1200x500+360+290 +repage -compose difference \
  -composite -threshold 5% -format "%[fx:int(mean*w*h)]" info:)"
[ "$differing" -gt 5000 ] || fail "only $differing pixels differ from the background: no dancers?"

kill -TERM "$pid"
wait_for_exit "$pid" 15 || fail "SIGTERM did not end the program"
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status after SIGTERM"
echo "dancers check passed"
