#!/usr/bin/env bash
# Runs a command under a private Xvfb server of 1920x1080. The server picks a free display itself
# (-displayfd), so checks running side by side never race for one display number the way
# `xvfb-run -a` can. -noreset keeps the server from resetting each time its last client (a probe
# such as xwininfo) leaves, which could drop the program's connection as it is being made.
set -euo pipefail

display_file="$(mktemp)"
server_log="$(mktemp)"
"${XVFB:-Xvfb}" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
  3>"$display_file" >"$server_log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$display_file" "$server_log"' EXIT

for _ in $(seq 300); do
  [ -s "$display_file" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$server_log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb gave no display within 30 s" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$display_file")"
"$@"
