# scripts/run as a user runs it without a display: one line a phase, a motion file played, a
# recording made, a failed start noticed with its reason and a status of 1 (a broken motion file,
# a missing camera), bad arguments refused. The user's replay settings stay as they were.
# Needs: ROOT (the source tree), BUILD (its build folder, already built).
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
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
before="$(sha256sum "$settings")"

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
grep -q "^  | SorvelinReplay: $work/broken.bvh: " "$work/out" || fail "the replay sensor's reason is not shown"
grep -qE '^  \| FAULT +user +Sorvelin/ReplayUser cannot be created' "$work/out" || fail "check's fault is not shown"

# A camera that is not there: the start fails at once, naming the device as a camera.
run 1 --camera /dev/sorvelin-no-camera
grep -q '^Sorvelin did not start: it showed its error box' "$work/out" || fail "the failed camera start is not named"
grep -qxF "  | SorvelinCamera: /dev/sorvelin-no-camera: no such camera" "$work/out" ||
  fail "the missing camera is not named"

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

[ "$(sha256sum "$settings")" = "$before" ] || fail "the user's replay settings changed"
echo "run script check passed"
