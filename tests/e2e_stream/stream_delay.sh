#!/usr/bin/env bash
# Runs `quillanvero --headless --capture-url` on a live MP3 stream from the
# test server and measures the delay heard on the hub of a private sound
# server. The server plays its track (silence, then ten clicks) into the radio
# sink and sends each MP3 frame once the radio's monitor has given its last
# sample, so the sending follows the hub's sample clock: the clicks on the
# radio half of the hub are the moments the stream sent them.
#   stream_delay.sh PROGRAM DELAY [TOLERANCE]
set -euo pipefail
program=$1
delay=$2
tolerance=${3:-0.010}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e_headless/run_support.sh" stream
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; cleanup' EXIT

lead=8
python3 "$measure" --external --lead "$lead" --expect "$delay" --tolerance "$tolerance" \
  --wait "$(python3 -c "print($delay + 60)")" --ready-file "$work/recording" \
  --go-file "$work/go" >"$work/measure.out" 2>&1 &
measure_pid=$!
wait_for 30 test -e "$work/recording"
touch "$work/go"
python3 "$here/stream_server.py" --work "$work" --sink radio --lead "$lead" >"$work/server.out" 2>&1 &
server_pid=$!
wait_for 30 test -e "$work/port"
url="http://127.0.0.1:$(cat "$work/port")/stream.mp3"

"$program" --headless --capture-url "$url" --delay "$delay" --save "$work/capture.wav" \
  --settings "$work/settings.ini" >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
measure_status=0
wait "$measure_pid" || measure_status=$?
measure_pid=""

stop_program

echo "--- measurement"
cat "$work/measure.out"
echo "--- program output"
cat "$work/program.out"
cat "$work/program.err" >&2
status=0
if [ "$measure_status" -ne 0 ]; then
  echo "FAIL: the heard delay is not $delay s within $tolerance s"
  status=1
fi
if [ "$program_status" -ne 0 ]; then
  echo "FAIL: the program ended with status $program_status after SIGTERM"
  status=1
fi
for line in "station: Test Radio" "title: Test Artist - Click Song" "stream drop-outs: 0,"; do
  if ! grep -q "^$line" "$work/program.out"; then
    echo "FAIL: the program did not say \"$line\""
    status=1
  fi
done
exit "$status"
