# The program on the camera module with a video file of a person in place of the camera: the
# disc turns yellow when the person is found, red once they have held the calibration pose, and
# the dancers cover the middle of the picture; SIGTERM then ends it with 0.
# Needs VIDEO (made by make_camera_video) and CAMERA_OPENNI (the camera module's OpenNI folder).
source "$(dirname "$0")/../../app/e2e/common.sh"

mkdir -p "$work/openni/var/lib/ni" "$work/openni/etc/camera"
cat > "$work/openni/etc/camera/SorvelinCamera.ini" <<SETTINGS
[camera]
file = $VIDEO
field_of_view = 62.7
SETTINGS
sed "s|configDir=\"[^\"]*\"|configDir=\"$work/openni/etc/camera\"|" \
  "$CAMERA_OPENNI/var/lib/ni/modules.xml" > "$work/openni/var/lib/ni/modules.xml"
export OPEN_NI_INSTALL_PATH="$work/openni"

start_program "$PROGRAM"
wait_for_window "Sorvelin!" 30 || fail "no main window"

expect_yellow_then_red 60
shot="$work/shot.png"

sleep 1
import -window root "$shot"
cp "$shot" "${SCREENSHOT:-$work/kept.png}"
background="$(dirname "$PROGRAM")/Sorvelin/$(sed -n 's/^BACK=//p' "$(dirname "$PROGRAM")/Sorvelin/Sorvelin.ini" | tr -d '\r')"
differing="$(convert "$shot" "$background" -crop 1200x500+360+290 +repage -compose difference \
  -composite -threshold 5% -format "%[fx:int(mean*w*h)]" info:)"
[ "$differing" -gt 5000 ] || fail "only $differing pixels differ from the background: no dancers?"

kill -TERM "$pid"
wait_for_exit "$pid" 15 || fail "SIGTERM did not end the program"
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status after SIGTERM"
echo "camera check passed"
