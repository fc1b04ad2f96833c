#!/usr/bin/env bash
# The model tool given inputs that are no files or that its importer cannot survive: damaged
# copies of Debian's sample models (made here, one changed byte each), a FIFO, a folder, a
# device, and a disk that fills up. Each run must end within its time-out with exit 1 and a
# message naming the input, and leave nothing in the output folder. Then outputs that name a
# FIFO, a symbolic link, a folder or a device: refused, and left as they were.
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
damaged huge-count.q3o Q3D/earth.q3o 10 ff            # assimp asks for gigabytes, and fills them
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
check "importer memory" "" 1 "cannot read $in/huge-count.q3o: the importer ran out of memory" \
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

# Outputs named by something that is no regular file: each writer refuses it with a message,
# exit 1, and leaves it exactly as it was, with no temporary beside it.
# described PATH: what the name is, without following a link (device number for a device, the
# target for a link, the contents for a file).
described() {
  if [ -L "$1" ]; then echo "link to $(readlink "$1")"
  elif [ -e "$1" ]; then stat -c '%F %i %t:%T %s' "$1"
  else echo "nothing"; fi
}
model="$work/model.vks"
"$TOOL" convert "$in/epileptic.x" "$model" >/dev/null 2>&1 || { echo "FAIL: no model to preview" >&2; exit 1; }
echo "kept as it was" >"$work/pointed-to"
# check_target NAME TARGET KIND-MESSAGE ARGUMENTS...: TARGET already exists in its folder.
check_target() {
  local name="$1" target="$2" message="cannot write $2: $3"
  shift 3
  local before pointed folder entries
  before="$(described "$target")"
  pointed="$(cat "$work/pointed-to")"
  folder="$(dirname "$target")"
  entries="$(ls -A "$folder" | grep '^[.]' || true)"
  set +e
  SDL_VIDEODRIVER=offscreen timeout -s KILL 60 "$TOOL" "$@" >"$work/stdout" 2>"$work/stderr"
  local status=$?
  set -e
  local problem=""
  if [ "$status" -ne 1 ]; then
    problem="exit status $status, not 1"
  elif ! grep -Fq "$message" "$work/stderr"; then
    problem="no message '$message'"
  elif [ "$(described "$target")" != "$before" ]; then
    problem="$target changed: $before, now $(described "$target")"
  elif [ "$(cat "$work/pointed-to")" != "$pointed" ]; then
    problem="the file a link points to was written"
  elif [ "$(ls -A "$folder" | grep '^[.]' || true)" != "$entries" ]; then
    problem="a temporary stayed beside $target"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL $name: $problem" >&2
    sed 's/^/  stderr: /' "$work/stderr" | tail -5 >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
targets="$work/targets"
mkdir -p "$targets/package"
mkfifo "$targets/fifo.png" "$targets/fifo.vks"
ln -s "$work/pointed-to" "$targets/link.png"
ln -s "$work/pointed-to" "$targets/link.vks"
ln -s "$targets/missing" "$targets/dangling.vks"
mkdir "$targets/folder.png"
ln -s "$work/pointed-to" "$targets/package/Sorvelin.ini"
check_target "preview onto a FIFO" "$targets/fifo.png" "it is a FIFO (named pipe)" \
  preview "$model" "$targets/fifo.png"
check_target "preview onto a symbolic link" "$targets/link.png" "it is a symbolic link" \
  preview "$model" "$targets/link.png"
check_target "preview onto a folder" "$targets/folder.png" "it is a folder" \
  preview "$model" "$targets/folder.png"
check_target "convert onto a FIFO" "$targets/fifo.vks" "it is a FIFO (named pipe)" \
  convert "$in/epileptic.x" "$targets/fifo.vks"
check_target "convert onto a symbolic link" "$targets/link.vks" "it is a symbolic link" \
  convert "$in/epileptic.x" "$targets/link.vks"
check_target "convert onto a dangling link" "$targets/dangling.vks" "it is a symbolic link" \
  convert "$in/epileptic.x" "$targets/dangling.vks"
check_target "generate onto a symbolic link" "$targets/package/Sorvelin.ini" "it is a symbolic link" \
  generate "$targets/package"
# /dev/null is refused before anything is made: it stays the device it is, and /dev gets nothing.
check_target "preview onto a device" /dev/null "it is a device" preview "$model" /dev/null
check_target "convert onto a device" /dev/null "it is a device" convert "$in/epileptic.x" /dev/null

if [ -n "${POSE_TOOL:-}" ]; then
  TOOL="$POSE_TOOL" check "pose: FIFO input" "" 2 "cannot open $in/fifo.glb: is a FIFO" "$in/fifo.glb"
  TOOL="$POSE_TOOL" check "pose: device input" "" 2 "cannot open /dev/zero: is a device" /dev/zero
fi

[ "$failures" -eq 0 ] || { echo "$failures of the runs failed" >&2; exit 1; }
echo "every outside input gave its message"
