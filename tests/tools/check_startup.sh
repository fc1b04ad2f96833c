#!/usr/bin/env bash
# The check verb on product folders and OpenNI installations broken one way or several: each row
# sets a case up, runs `sorvelin-model check`, and wants its exit status and lines.
# Needs: TOOL (sorvelin-model), CONTENT (the bundled product folder), OPENNI (a registry with the
# replay module and its default settings), FIXTURES (the tool's fixture model files).
set -euo pipefail

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
extra_env=()  # further NAME=value settings for the tool's run

# A fresh product folder and a private OpenNI installation with the default replay settings.
fresh_case() {
  rm -rf "$work/case"
  mkdir -p "$work/case/openni/var/lib/ni" "$work/case/openni/etc/replay"
  cp -r "$CONTENT" "$work/case/Sorvelin"
  cp "$OPENNI/etc/replay/SorvelinReplay.ini" "$work/case/openni/etc/replay/"
  sed "s|configDir=\"[^\"]*\"|configDir=\"$work/case/openni/etc/replay\"|" \
    "$OPENNI/var/lib/ni/modules.xml" > "$work/case/openni/var/lib/ni/modules.xml"
}

set_value() {  # key value: rewrites one line of the product folder's Sorvelin.ini
  sed -i "s|^$1=.*|$1=$2|" "$work/case/Sorvelin/Sorvelin.ini"
}

# check NAME EXIT PATTERN...: every extended regex must match a line of the output, in order;
# one written !REGEX must match no line at all.
# The report's header comes first, and no module's message stands loose outside its lines.
check() {
  local name="$1" want="$2"
  shift 2
  local output status=0
  output="$(env OPEN_NI_INSTALL_PATH="$work/case/openni" "${extra_env[@]}" \
    "$TOOL" check "$work/case/Sorvelin" 2>&1)" || status=$?
  local problem=""
  [ "$status" -eq "$want" ] || problem="exit status $status, wanted $want"
  [ -n "$problem" ] || grep -q '^Sorvelin start-up check of ' <<<"$(head -n 1 <<<"$output")" ||
    problem="the first line is not the header"
  [ -n "$problem" ] || ! grep -qE '^Sorvelin(Replay|Camera): ' <<<"$output" ||
    problem="a module's message stands outside the report"
  local rest="$output"
  for pattern in "$@"; do
    [ -n "$problem" ] && break
    if [ "${pattern:0:1}" = "!" ]; then
      ! grep -qE -- "${pattern:1}" <<<"$output" || problem="a line matches: ${pattern:1}"
      continue
    fi
    local line
    line="$(grep -n -E -m1 -- "$pattern" <<<"$rest" | cut -d: -f1 || true)"
    if [ -z "$line" ]; then
      problem="no line (after the previous one) matches: $pattern"
    else
      rest="$(tail -n +"$((line + 1))" <<<"$rest")"
    fi
  done
  if [ -n "$problem" ]; then
    echo "FAIL $name: $problem"
    sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

fresh_case
check "bundled content" 0 \
  '^ok +configuration ' '^ok +registry .*: 1 module$' '^ok +depth +offered: Sorvelin/ReplayDepth$' \
  '^ok +user +Sorvelin/ReplayUser with User::Skeleton and User::PoseDetection$' \
  '^ok +sensor ' '^ok +OpenGL ' '^ok +effect ' '^ok +CENTER +Aria.vks: ' '^ok +LEFT ' \
  '^ok +RIGHT ' '^ok +PNG_APP ' '^ok +BACK +Stage.png: 1920x1080$' '^No fault found' '!^note +configuration'

fresh_case
rm "$work/case/Sorvelin/Sorvelin.ini"
check "no configuration file" 1 \
  '^FAULT +configuration +no such file: .*/Sorvelin/Sorvelin.ini' \
  '^1 fault; the first: configuration: '

fresh_case
set_value CENTER Arai.vks
check "a typo in a model name" 1 '^FAULT +CENTER +Arai.vks: no such file: .*/Sorvelin/Arai.vks'

fresh_case
sed -i '/^LEFT=/d' "$work/case/Sorvelin/Sorvelin.ini"
check "a value left out" 1 '^FAULT +LEFT +not set in \[VELKOSTRANDI_FILE_NAME\] of Sorvelin.ini$'

# Lines the profile reader passes over or reads otherwise than they look: each is named as a
# note, and on the fault of the value it bears on; the file is still read as the program reads it.
fresh_case
sed -i 's/^CENTER=/CENTER /' "$work/case/Sorvelin/Sorvelin.ini"
check "a line without '='" 1 '^note +configuration +line 2, "CENTER Aria.vks", has no .=. and is not read$' \
  "^FAULT +CENTER +not set in \\[VELKOSTRANDI_FILE_NAME\\] of Sorvelin.ini; line 2, \"CENTER Aria.vks\", has no '='"

fresh_case
sed -i 's/^CENTER=/CENTRE=/' "$work/case/Sorvelin/Sorvelin.ini"
check "an unknown key" 1 \
  '^FAULT +CENTER +not set in .*; line 2 sets CENTRE, which is no key of \[VELKOSTRANDI_FILE_NAME\] \(CENTER, LEFT, RIGHT\)'

fresh_case
set_value CENTER "Aria.vks # the ballerina"
check "a comment after a value" 1 \
  "^FAULT +CENTER +Aria.vks # the ballerina: no such file: .*; line 2: CENTER's value \"Aria.vks # the ballerina\" holds a comment"

fresh_case
set_value RIGHT "$work/case/Sorvelin/Bumble.vks"
check "an absolute path" 1 \
  "^FAULT +RIGHT +Bumble.vks: no such file: .*/Sorvelin//.*; line 4: RIGHT names the absolute path $work/case/Sorvelin/Bumble.vks; "

fresh_case
sed -i 's/^\[VELKOSTRANDI_FILE_NAME\]/[VELKOSTRANDI_FILE_NAME/' "$work/case/Sorvelin/Sorvelin.ini"
check "a section without its ']'" 0 \
  "^note +configuration +line 1, \"\\[VELKOSTRANDI_FILE_NAME\", has no closing '\\]' \\(read as \\[VELKOSTRANDI_FILE_NAME\\]\\)$" \
  '^ok +CENTER +Aria.vks: ' '^No fault found'

fresh_case
rm "$work/case/Sorvelin/Bumble.png"
check "a missing texture" 1 \
  '^FAULT +RIGHT +Bumble.vks: subset [0-9]+ \(from byte [0-9]+\): the texture file is missing: .*/Sorvelin/Bumble.png'

fresh_case
cp "$FIXTURES/no-right-knee.vks" "$work/case/Sorvelin/"
set_value LEFT no-right-knee.vks
check "a model without a joint bone" 1 '^FAULT +LEFT +no-right-knee.vks: no bone named XN_SKEL_RIGHT_KNEE$'

fresh_case
cp "$FIXTURES/truncated.vks" "$work/case/Sorvelin/"
set_value CENTER truncated.vks
check "a cut model file" 1 \
  '^FAULT +CENTER +truncated.vks: end marker \(from byte 13470\): the file ends at byte 13503'

fresh_case
printf '<Modules>\n</Modules>\n' > "$work/case/openni/var/lib/ni/modules.xml"
check "a registry without modules" 1 \
  '^FAULT +registry +.* lists no module$' '^FAULT +depth +no depth generator is offered$' \
  '^FAULT +user +no user generator is offered$' '^FAULT +sensor +the session does not open'

# A bad setting: the module's own reason stands on the fault and on the closing line.
fresh_case
sed -i 's/^speed *=.*/speed = fast/' "$work/case/openni/etc/replay/SorvelinReplay.ini"
check "a bad replay setting" 1 \
  '^FAULT +user +Sorvelin/ReplayUser cannot be created: SorvelinReplay: .*/SorvelinReplay.ini: line [0-9]+: speed: ' \
  '^FAULT +sensor +the session does not open, for the reason above' \
  '^2 faults; the first: user: .*SorvelinReplay: .*/SorvelinReplay.ini: line [0-9]+: speed: '

# A module path written with XML's entities is the path OpenNI loads.
fresh_case
mkdir -p "$work/case/rock&roll"
cp "$(sed -n 's|.*path="\([^"]*\)".*|\1|p' "$work/case/openni/var/lib/ni/modules.xml")" "$work/case/rock&roll/"
sed -i "s|path=\"[^\"]*\"|path=\"$work/case/rock\&amp;roll/libSorvelinReplay.so\"|" \
  "$work/case/openni/var/lib/ni/modules.xml"
check "an entity in the module's path" 0 '^ok +registry .*: 1 module$' '^ok +depth +offered: Sorvelin/ReplayDepth$'

fresh_case
rm "$work/case/openni/var/lib/ni/modules.xml"
check "no registry" 1 '^FAULT +registry +no OpenNI registry at .*/openni/var/lib/ni/modules.xml'

fresh_case
sed -i 's/^capabilities *=.*/capabilities = skeleton/' "$work/case/openni/etc/replay/SorvelinReplay.ini"
check "a user generator without pose detection" 1 \
  '^FAULT +user +Sorvelin/ReplayUser lacks User::PoseDetection$' \
  '^FAULT +sensor +the session does not open: the user generator .* lacks a capability$'

# Several faults at once: each is named, the first in start-up's order is named again.
fresh_case
set_value CENTER Arai.vks
rm "$work/case/Sorvelin/Bumble.png"
set_value BACK Stage.jpg
check "three faults" 1 '^FAULT +CENTER ' '^ok +LEFT ' '^FAULT +RIGHT ' '^FAULT +BACK +Stage.jpg: no such file' \
  '^3 faults; the first: CENTER: Arai.vks: no such file'

# Mesa offers no 3.3 context once told its version is 3.0.
fresh_case
extra_env=(MESA_GL_VERSION_OVERRIDE=3.0)
check "no OpenGL 3.3" 1 '^FAULT +OpenGL +no OpenGL 3.3 core device' '^ok +CENTER '
extra_env=()

[ "$failures" -eq 0 ]
