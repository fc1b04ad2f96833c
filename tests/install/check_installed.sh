# Installs into a temporary prefix (with a space and an ampersand in it), looks at what was
# installed and at the manifest that lists it, reinstalls
# over the user's edits, checks that the installed camera module and sorvelin-pose work from the
# installed networks, records the installed replay sensor's user with the installed recorder, and
# starts the installed program on the installed replay sensor: the disc turns red once the
# replayed user is tracked, and SIGTERM ends it with 0. Removing what the manifest lists leaves
# no file behind.
# Needs: BUILD (the build folder), and what the end-to-end checks need.
source "$(dirname "$0")/../app/e2e/common.sh"

prefix="$work/installed prefix & more"
install_into_prefix() {
  cmake --install "$BUILD" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
}
install_into_prefix

program_dir="$prefix/lib/sorvelin"
for file in bin/sorvelin bin/sorvelin-model lib/sorvelin/sorvelin lib/sorvelin/sorvelin-model \
    lib/sorvelin/libSorvelinReplay.so lib/sorvelin/Sorvelin/Sorvelin.ini \
    lib/sorvelin/Sorvelin/Sorvelin.ini.default lib/sorvelin/Sorvelin/Aria.vks \
    lib/sorvelin/Sorvelin/Stage.png lib/sorvelin/openni/var/lib/ni/modules.xml \
    etc/sorvelin/replay/SorvelinReplay.ini etc/sorvelin/replay/SorvelinReplay.ini.default \
    share/applications/sorvelin.desktop \
    share/man/man1/sorvelin.1 share/man/man1/sorvelin-model.1 share/man/man5/Sorvelin.ini.5 \
    share/man/man5/SorvelinReplay.ini.5 bin/sorvelin-pose lib/sorvelin/sorvelin-pose \
    lib/sorvelin/libSorvelinCamera.so lib/sorvelin/openni-camera/var/lib/ni/modules.xml \
    lib/sorvelin/pose-weights/pose_detector.onnx lib/sorvelin/pose-weights/pose_landmark_lite.onnx \
    lib/sorvelin/pose-weights/pose_landmark_full.onnx lib/sorvelin/pose-weights/pose_landmark_heavy.onnx \
    lib/sorvelin/pose-weights/LICENSE etc/sorvelin/camera/SorvelinCamera.ini \
    etc/sorvelin/camera/SorvelinCamera.ini.default share/man/man1/sorvelin-pose.1 \
    share/man/man5/SorvelinCamera.ini.5 bin/sorvelin-record lib/sorvelin/sorvelin-record \
    share/man/man1/sorvelin-record.1; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
for tool in sorvelin sorvelin-model sorvelin-pose sorvelin-record; do
  [ "$(readlink "$prefix/bin/$tool")" = "../lib/sorvelin/$tool" ] || fail "bin/$tool is no link"
done

# Every file and link is in the manifest, and the manifest names nothing else.
manifest="$BUILD/install_manifest.txt"
diff <(sort "$manifest") <(find "$prefix" \( -type f -o -type l \) | sort) >"$work/manifest.diff" ||
  { cat "$work/manifest.diff" >&2; fail "the manifest and the installed files differ"; }

# The menu entry starts on the webcam, its actions on the recorded dance and on a depth sensor.
desktop="$prefix/share/applications/sorvelin.desktop"
for line in "StartupWMClass=_SORVELIN_" "Icon=sorvelin" "Type=Application" "Actions=replay;sensor;" \
    "Exec=env \"OPEN_NI_INSTALL_PATH=$program_dir/openni-camera\" \"$prefix/bin/sorvelin\"" \
    "Exec=env \"OPEN_NI_INSTALL_PATH=$program_dir/openni\" \"$prefix/bin/sorvelin\"" \
    "Exec=env -u OPEN_NI_INSTALL_PATH \"$prefix/bin/sorvelin\""; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks $line"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
fi
for size in 32 48 64 128 256; do
  [ "$(identify -format '%m %wx%h' "$prefix/share/icons/hicolor/${size}x$size/apps/sorvelin.png")" = \
    "PNG ${size}x$size" ] || fail "the ${size} px icon is not a ${size}x$size PNG"
done
if command -v groff >/dev/null; then
  for page in "$prefix"/share/man/man*/*; do
    warnings="$(groff -man -ww -z "$page" 2>&1)"
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
fi
xml_prefix="${prefix//&/&amp;}"
grep -qF "path=\"$xml_prefix/lib/sorvelin/libSorvelinReplay.so\" configDir=\"$xml_prefix/etc/sorvelin/replay\"" \
  "$program_dir/openni/var/lib/ni/modules.xml" || fail "the registry does not name the installed module"
grep -qF "path=\"$xml_prefix/lib/sorvelin/libSorvelinCamera.so\" configDir=\"$xml_prefix/etc/sorvelin/camera\"" \
  "$program_dir/openni-camera/var/lib/ni/modules.xml" ||
  fail "the camera registry does not name the installed camera module"

# A reinstall keeps what the user changed and refreshes the defaults beside it.
sed -i 's/^CENTER=.*/CENTER=Tock.vks/' "$program_dir/Sorvelin/Sorvelin.ini"
sed -i 's/^pose_delay *=.*/pose_delay = 2s/' "$prefix/etc/sorvelin/replay/SorvelinReplay.ini"
camera_settings="$prefix/etc/sorvelin/camera/SorvelinCamera.ini"
mkdir -p "$work/pictures"
convert -size 640x480 xc:gray "$work/pictures/empty.png"
sed -i "s|^device = .*|file = \"$work/pictures\"|" "$camera_settings"
echo "stale" >"$program_dir/Sorvelin/Sorvelin.ini.default"
install_into_prefix
grep -qx "CENTER=Tock.vks" "$program_dir/Sorvelin/Sorvelin.ini" || fail "the reinstall undid Sorvelin.ini"
grep -qx "pose_delay = 2s" "$prefix/etc/sorvelin/replay/SorvelinReplay.ini" ||
  fail "the reinstall undid SorvelinReplay.ini"
grep -qxF "file = \"$work/pictures\"" "$camera_settings" || fail "the reinstall undid SorvelinCamera.ini"
grep -q "^CENTER=Aria[.]vks" "$program_dir/Sorvelin/Sorvelin.ini.default" ||
  fail "the reinstall did not refresh Sorvelin.ini.default"

# The installed camera module opens through its registry, with the networks installed beside it:
# without one of them it names the installed file.
OPEN_NI_INSTALL_PATH="$program_dir/openni-camera" "$prefix/bin/sorvelin-model" check >"$work/check.log" 2>&1 ||
  { cat "$work/check.log" >&2; fail "check found a fault with the installed camera module"; }
mv "$program_dir/pose-weights/pose_landmark_full.onnx" "$work/"
if OPEN_NI_INSTALL_PATH="$program_dir/openni-camera" "$prefix/bin/sorvelin-model" check >"$work/check.log" 2>&1; then
  fail "the camera module opened without its installed networks"
fi
grep -qF "$program_dir/pose-weights/pose_landmark_full.onnx" "$work/check.log" ||
  { cat "$work/check.log" >&2; fail "the camera module does not name the installed network it lacks"; }
mv "$work/pose_landmark_full.onnx" "$program_dir/pose-weights/"
# sorvelin-pose finds the networks beside itself through its link.
"$prefix/bin/sorvelin-pose" /usr/share/doc/opencv-doc/examples/data/messi5.jpg >"$work/pose.log" 2>&1 ||
  { cat "$work/pose.log" >&2; fail "the installed sorvelin-pose found nobody in messi5.jpg"; }

# The installed tool finds the product folder beside itself, and start-up would succeed.
export OPEN_NI_INSTALL_PATH="$program_dir/openni"
"$prefix/bin/sorvelin-model" check >"$work/check.log" 2>&1 || { cat "$work/check.log" >&2; fail "check found a fault"; }
grep -qxF "Sorvelin start-up check of $program_dir/Sorvelin" "$work/check.log" ||
  { cat "$work/check.log" >&2; fail "check looked elsewhere"; }

# The installed recorder records the installed replay sensor's user, through its link.
"$prefix/bin/sorvelin-record" "$work/me.bvh" --seconds 1 >"$work/record.log" 2>&1 ||
  { cat "$work/record.log" >&2; fail "the installed sorvelin-record recorded nothing"; }
grep -q "^Frames: 31\$" "$work/me.bvh" || fail "the installed sorvelin-record wrote no second at 30 Hz"

start_program "$prefix/bin/sorvelin"
wait_for_window "Sorvelin!" 20 || fail "no main window"
tracked=0
deadline=$((SECONDS + 45))
while [ $SECONDS -lt $deadline ]; do
  if [ "$(screen_pixel 16 16)" = "255,0,0" ]; then tracked=1; break; fi
  sleep 0.5
done
[ $tracked -eq 1 ] || fail "the disc never turned red"
kill -TERM "$pid"
wait_for_exit "$pid" 15 || fail "SIGTERM did not end the program"
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status after SIGTERM"

# Uninstalling as the README says leaves nothing of ours.
xargs -d '\n' rm -f -- <"$manifest"
left="$(find "$prefix" ! -type d)"
[ -z "$left" ] || fail "the uninstall left: $left"
find "$prefix/lib/sorvelin" "$prefix/etc/sorvelin" -depth -type d -empty -delete
[ ! -e "$prefix/lib/sorvelin" ] && [ ! -e "$prefix/etc/sorvelin" ] || fail "the uninstall left folders"
echo "installed check passed"
