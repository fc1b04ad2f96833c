# An install from a build that has not made everything (as after scripts/run, which builds only
# what a run needs) stops before copying anything, naming what is missing and the command that
# builds it.
# Needs: ROOT (the source tree).
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $1" >&2
  [ -f "$work/install.log" ] && sed 's/^/    /' "$work/install.log" >&2
  exit 1
}

cmake -S "$ROOT" -B "$work/build" -DSORVELIN_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the project does not configure"; }
status=0
cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the install of an unbuilt tree succeeded"
grep -q "Nothing was installed" "$work/install.log" || fail "the stop is not explained"
grep -qF "$work/build/bin/sorvelin-pose" "$work/install.log" || fail "what is missing is not named"
grep -qF "BUILD_DIR=$work/build $ROOT/scripts/build" "$work/install.log" ||
  fail "the command to run is not named"
[ ! -e "$work/prefix" ] || fail "something was installed: $(find "$work/prefix" | head -n 5)"
echo "unbuilt install check passed"
