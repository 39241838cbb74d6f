#!/usr/bin/env bash
# Addresses that give no audio: each run must end at once with status 1 and
# the reason in one line, never hang.
#   stream_errors.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e_headless/run_support.sh" stream-errors
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; cleanup' EXIT

python3 "$here/stream_server.py" --work "$work" --loop --lead 0.5 --clicks 1 --tail 0.5 \
  >"$work/server.out" 2>&1 &
server_pid=$!
wait_for 30 test -e "$work/port"
port=$(cat "$work/port")
# A port that nothing listens on: one the server had and gave back.
closed_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

status=0
while IFS='|' read -r path expected; do
  url="http://127.0.0.1:$path"
  url=${url/PORT/$port}
  url=${url/CLOSED/$closed_port}
  run_status=0
  timeout 60 "$program" --headless --no-playback --capture-url "$url" \
    --settings "$work/settings.ini" >"$work/program.out" 2>"$work/program.err" || run_status=$?
  if [ "$run_status" -ne 1 ]; then
    echo "FAIL: $url: status $run_status, expected 1"
    status=1
  fi
  if ! grep -qF "Recording device: $url: $expected" "$work/program.err"; then
    echo "FAIL: $url: expected \"$expected\", got:"
    cat "$work/program.err"
    status=1
  else
    echo "ok: $url: $expected"
  fi
done <<CASES
PORT/missing.mp3|the server answered 404 Not Found
PORT/page.html|the address gives a web page (text/html), not an audio stream
CLOSED/stream.mp3|the server refused the connection
PORT/stall|no answer for 10 s
CASES
exit "$status"
