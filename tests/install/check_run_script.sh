# scripts/run as a user runs it without a display: one line a phase, a motion file played
# without Node.js or the pose networks, a recording made, a failed start noticed with its reason
# and a status of 1 (a broken motion file, a missing camera, a file that is no video), the camera
# source set in a copy of the user's camera settings, bad arguments refused. The user's replay
# and camera settings stay as they were.
# Needs: ROOT (the source tree), BUILD (its build folder, already built).
set -euo pipefail
work="$(mktemp -d)"
shm_file=""
trap 'rm -rf "$work"; [ -z "$shm_file" ] || rm -f "$shm_file"' EXIT
export XDG_RUNTIME_DIR="$work/session"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
export BUILD_DIR="$BUILD" SECONDS_TO_RUN=4 SCREENSHOT="$work/shot.png" CMAKE_BUILD_PARALLEL_LEVEL=2

fail() {
  echo "FAIL: $1" >&2
  [ -f "$work/out" ] && sed 's/^/    /' "$work/out" >&2
  exit 1
}
# run EXIT ARGS...: scripts/run with the arguments must end with that status.
run() {
  local want="$1" status=0
  shift
  "$ROOT/scripts/run" "$@" >"$work/out" 2>&1 || status=$?
  [ "$status" -eq "$want" ] || fail "scripts/run $*: status $status, wanted $want"
}
# lines PATTERN...: the output is exactly these lines, each matching its extended regex.
lines() {
  [ "$(wc -l <"$work/out")" -eq $# ] || fail "$(wc -l <"$work/out") lines, wanted $#"
  local number=1
  for pattern in "$@"; do
    sed -n "${number}p" "$work/out" | grep -qE -- "$pattern" || fail "line $number does not match $pattern"
    number=$((number + 1))
  done
}

settings="$BUILD/openni/etc/replay/SorvelinReplay.ini"
camera_settings="$BUILD/openni-camera/etc/camera/SorvelinCamera.ini"
before="$(sha256sum "$settings" "$camera_settings")"

# The replay sensor's run fetches nothing: an npm that fails when called, and no networks cached.
mkdir -p "$work/tools"
printf '#!/bin/sh\necho "npm was called" >&2\nexit 1\n' >"$work/tools/npm"
chmod +x "$work/tools/npm"
PATH="$work/tools:$PATH" SORVELIN_POSE_CACHE="$work/no-networks" \
  run 0 --motion /usr/share/assimp/models/BVH/01_01.bvh
lines '^(Packages: all there[.]|Installing: .*)$' '^Building .*[(]log: .*/logs/build[.]log[)][.]$' \
  '^Starting Sorvelin under Xvfb for 4 s [(]replay sensor: /usr/share/assimp/models/BVH/01_01[.]bvh; ' \
  "^Ran for 4 s and ended cleanly; screenshot saved to $work/shot.png[.]\$"
[ "$(identify -format '%wx%h' "$work/shot.png")" = "1920x1080" ] || fail "no 1920x1080 screenshot"
grep -qF "file = \"/usr/share/assimp/models/BVH/01_01.bvh\"" "$BUILD/motion/openni/etc/replay/SorvelinReplay.ini" ||
  fail "the private settings do not name the motion file"

# A motion file the replay sensor refuses: the program shows its box, which the script notices.
printf 'HIERARCHY\nROOT Hips\n{\n' >"$work/broken.bvh"
run 1 --motion "$work/broken.bvh"
grep -q '^Sorvelin did not start: it showed its error box' "$work/out" || fail "the failed start is not named"
grep -qE "^  \| FAULT +user +Sorvelin/ReplayUser cannot be created: SorvelinReplay: $work/broken.bvh: " \
  "$work/out" || fail "check's fault does not carry the replay sensor's reason"

# A camera that is not there: the start fails at once, naming the device as a camera. The
# module's settings are the user's with only the device changed.
run 1 --camera /dev/sorvelin-no-camera
grep -q '^Sorvelin did not start: it showed its error box' "$work/out" || fail "the failed camera start is not named"
private_camera="$BUILD/camera/openni/etc/camera/SorvelinCamera.ini"
without_source() { grep -vE '^[[:space:]]*(device|file)[[:space:]]*=' "$1"; }
diff <(without_source "$camera_settings") <(without_source "$private_camera") >/dev/null ||
  fail "the private camera settings are not the user's"
[ "$(grep -cE '^[[:space:]]*(device|file)[[:space:]]*=' "$private_camera")" -eq 1 ] &&
  grep -qxF 'device = "/dev/sorvelin-no-camera"' "$private_camera" ||
  fail "the private camera settings do not name the device alone"
grep -qE "^  \| FAULT +user +.*: SorvelinCamera: /dev/sorvelin-no-camera: no such camera" "$work/out" ||
  fail "the missing camera is not named"

# A file under /dev that is no character device (a video in /dev/shm) is a file, not a camera.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm_file="$(mktemp /dev/shm/sorvelin-run-XXXXXX.avi)"
  echo "no video" >"$shm_file"
  run 1 --camera "$shm_file"
  grep -qxF "file = \"$shm_file\"" "$private_camera" || fail "a file in /dev/shm is not played as a file"
  ! grep -q 'no such camera' "$work/out" || fail "a file in /dev/shm is taken for a camera"
fi
# Recording instead of starting: the recorder's phases, then the command that plays it back.
run 0 --record "$work/me.bvh" --seconds 1 --motion /usr/share/assimp/models/BVH/01_01.bvh
grep -qx 'recording: 1[.]0 s' "$work/out" || fail "the recorder did not record"
grep -qxF "Play it back with: scripts/run --motion $work/me.bvh" "$work/out" ||
  fail "the command that plays the recording is not printed"
grep -qx 'Frames: 31' "$work/me.bvh" || fail "the recording does not hold a second at 30 Hz"

# Arguments it cannot use are refused before anything is built.
run 2 --motion "$work/no-such.bvh"
run 2 --motion
run 2 --speed 2
run 2 --seconds 1
newline_name="$work/two
lines.bvh"
cp /usr/share/assimp/models/BVH/01_01.bvh "$newline_name"
run 2 --motion "$newline_name"
grep -q 'line break' "$work/out" || fail "a path with a line break is not refused as such"

[ "$(sha256sum "$settings" "$camera_settings")" = "$before" ] || fail "the user's settings changed"
echo "run script check passed"
