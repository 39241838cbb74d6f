#!/usr/bin/env bash
# The stream's server goes away mid-stream and comes back on the same port:
# the program says so, tries again by itself and records on; the gap is
# silence of its true length in the WAV file and is counted.
#   stream_reconnect.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e_headless/run_support.sh" stream-reconnect
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; cleanup' EXIT

# A click every 1.045 s (one second of track in whole MP3 frames), looped.
start_server() {
  rm -f "$work/port"
  python3 "$here/stream_server.py" --work "$work" --loop --lead 0 --clicks 1 --tail 0 \
    --port "${1:-0}" >>"$work/server.out" 2>&1 &
  server_pid=$!
  wait_for 30 test -e "$work/port"
}
wav_seconds() { python3 -c "import os; print(max(0, os.path.getsize('$1') - 44) / 176400)"; }
recorded_past() { python3 -c "import sys; sys.exit(0 if $(wav_seconds "$work/capture.wav") > $1 else 1)"; }
now() { python3 -c 'import time; print(time.monotonic())'; }

start_server
port=$(cat "$work/port")
started=$(now)
"$program" --headless --no-playback --capture-url "http://127.0.0.1:$port/stream.mp3" \
  --save "$work/capture.wav" --settings "$work/settings.ini" \
  >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
wait_for 30 grep -q "^title: " "$work/program.out"
wait_for 30 recorded_past 3

kill "$server_pid"
wait "$server_pid" || true
server_pid=""
killed=$(now)
wait_for 30 grep -q "^Internet stream dropped out" "$work/program.err"
# Away long enough for a second try to fail (1 s, then 2 s).
wait_for 30 grep -q "trying again in 4 s" "$work/program.err"
start_server "$port"
restarted=$(now)
wait_for 30 grep -q "^Internet stream back" "$work/program.err"
back=$(now)
back_at=$(wav_seconds "$work/capture.wav")
wait_for 30 recorded_past "$(python3 -c "print($back_at + 3)")"

stop_program
stopped=$(now)

echo "--- program output"
cat "$work/program.out"
cat "$work/program.err"
status=0
if [ "$program_status" -ne 0 ]; then
  echo "FAIL: the program ended with status $program_status after SIGTERM"
  status=1
fi
grep -q "^stream drop-outs: 1, " "$work/program.out" || { echo "FAIL: not one drop-out counted"; status=1; }
python3 - "$work/capture.wav" "$here" "$started" "$killed" "$back" "$stopped" <<'PY' || status=1
import sys
sys.path.insert(0, sys.argv[2])
from wav_clicks import clicks as find_clicks
path, started, killed, back, stopped = sys.argv[1], *map(float, sys.argv[3:])
rate, frames, clicks, gaps = find_clicks(path)
longest = max(gaps)
period = sorted(gaps)[len(gaps) // 2]  # the track: whole MP3 frames, a little over 1 s
away = back - killed  # from the drop to the audio coming back (seen within 0.1 s)
length = frames / rate
print(f"clicks {len(clicks)}, longest gap {longest:.3f} s, stream away {away:.3f} s, "
      f"recorded {length:.2f} s of {stopped - started:.2f} s")
ok = True
# Between the clicks on either side of the gap: the silence plus up to a
# click's period of audio.
if not away - 0.3 <= longest <= away + period + 0.3:
    print("FAIL: the gap in the recording is not the time the stream was away")
    ok = False
if not 1.0 < period < 1.1 or sum(1 for g in gaps if abs(g - period) > 0.002) != 1:
    print("FAIL: clicks out of step besides the one gap")
    ok = False
if not stopped - started - 2.0 <= length <= stopped - started + 0.5:
    print("FAIL: the recording is not as long as the run")
    ok = False
sys.exit(0 if ok else 1)
PY
exit "$status"
