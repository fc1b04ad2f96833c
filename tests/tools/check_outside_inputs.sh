#!/usr/bin/env bash
# The model tool given inputs that are no files or that its importer cannot survive: damaged
# copies of Debian's sample models (made here, one changed byte each), a FIFO, a folder, a
# device, and a disk that fills up. Each run must end within its time-out with exit 1 and a
# message naming the input, and leave nothing in the output folder.
# Needs: TOOL (sorvelin-model), MODELS (assimp's sample models); POSE_TOOL (sorvelin-pose) adds
# its inputs.
set -euo pipefail

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/out" "$work/in"
failures=0

# damaged NAME SOURCE OFFSET BYTE: a copy of SOURCE with one byte changed.
damaged() {
  cp "$MODELS/$2" "$work/in/$1"
  printf "\\x$4" | dd of="$work/in/$1" bs=1 seek="$3" conv=notrunc status=none
}
damaged zip-assertion.3mf 3MF/box.3mf 187 ff          # assimp aborts on an assertion
damaged segfault.ogex OpenGEX/Example.ogex 3973 00    # assimp reads through a null pointer
damaged spinning.ply PLY/cube.ply 215 ff              # assimp never returns
damaged huge-count.q3o Q3D/earth.q3o 10 ff            # assimp asks for gigabytes
mkfifo "$work/in/fifo.glb"
mkdir "$work/in/folder.glb"
cp "$MODELS/X/BCN_Epileptic.X" "$work/in/epileptic.x"

# check NAME PREFIX EXPECTED-EXIT MESSAGE-REGEX ARGUMENTS...: PREFIX runs in the tool's shell.
check() {
  local name="$1" prefix="$2" expected="$3" message="$4"
  shift 4
  set +e
  timeout -s KILL 60 bash -c "$prefix"' exec "$@"' tool "$TOOL" "$@" \
    >"$work/stdout" 2>"$work/stderr"
  local status=$?
  set -e
  local problem=""
  if [ "$status" -eq 137 ]; then
    problem="did not end within 60 s"
  elif [ "$status" -ne "$expected" ]; then
    problem="exit status $status, not $expected"
  elif ! grep -Eq "$message" "$work/stderr"; then
    problem="no message matching '$message'"
  elif [ -n "$(ls -A "$work/out")" ]; then
    problem="left behind: $(ls -A "$work/out" | tr '\n' ' ')"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL $name: $problem" >&2
    sed 's/^/  stderr: /' "$work/stderr" | tail -5 >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
  rm -rf "${work:?}/out" && mkdir "$work/out"
}

in="$work/in" out="$work/out"
check "importer assertion" "" 1 "cannot read $in/zip-assertion.3mf: the importer" \
  convert "$in/zip-assertion.3mf" "$out/m.vks"
check "importer crash" "" 1 "cannot read $in/segfault.ogex: the importer" \
  convert "$in/segfault.ogex" "$out/m.vks"
check "importer spinning" "" 1 "cannot read $in/spinning.ply: the importer took longer than 5 s" \
  convert "$in/spinning.ply" "$out/m.vks" --time-limit 5
check "importer memory" "" 1 "cannot read $in/huge-count.q3o: " \
  convert "$in/huge-count.q3o" "$out/m.vks"
check "FIFO input" "" 1 "cannot read $in/fifo.glb: is a FIFO \\(named pipe\\), not a file" \
  convert "$in/fifo.glb" "$out/m.vks"
check "folder input" "" 1 "cannot read $in/folder.glb: is a folder, not a file" \
  convert "$in/folder.glb" "$out/m.vks"
check "device input" "" 1 "cannot read /dev/zero: is a device, not a file" \
  convert /dev/zero "$out/m.vks"
check "FIFO mapping file" "" 1 "cannot read the mapping file $in/fifo.glb: is a FIFO" \
  convert "$in/epileptic.x" "$out/m.vks" --map "$in/fifo.glb"
check "FIFO model" "" 1 "cannot load $in/fifo.glb" \
  info "$in/fifo.glb"
check "convert onto a full disk" "trap '' XFSZ; ulimit -f 8;" 1 "cannot write $out/m.vks: File too large" \
  convert "$in/epileptic.x" "$out/m.vks"
check "generate onto a full disk" "trap '' XFSZ; ulimit -f 64;" 1 "sorvelin-model generate: cannot write $out/" \
  generate "$out"

if [ -n "${POSE_TOOL:-}" ]; then
  TOOL="$POSE_TOOL" check "pose: FIFO input" "" 2 "cannot open $in/fifo.glb: is a FIFO" "$in/fifo.glb"
  TOOL="$POSE_TOOL" check "pose: device input" "" 2 "cannot open /dev/zero: is a device" /dev/zero
fi

[ "$failures" -eq 0 ] || { echo "$failures of the runs failed" >&2; exit 1; }
echo "every outside input gave its message"
