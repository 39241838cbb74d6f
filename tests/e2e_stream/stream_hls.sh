#!/usr/bin/env bash
# A live HLS playlist of 2 s MP3 segments from the test server: the program
# records it without a drop-out, and the clicks come out once each, one
# period apart, in the WAV file (the playlist's segments joined without a
# gap or an overlap).
#   stream_hls.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e_headless/run_support.sh" stream-hls
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; cleanup' EXIT

# A click every 1.045 s (one second of track in whole MP3 frames), looped.
python3 "$here/stream_server.py" --work "$work" --loop --lead 0 --clicks 1 --tail 0 \
  --segment 2 >"$work/server.out" 2>&1 &
server_pid=$!
wait_for 30 test -e "$work/port"
# A playlist with segments in it: a live one starts with the last three.
url="http://127.0.0.1:$(cat "$work/port")/live.m3u8"
segments_listed() {
  python3 -c "import urllib.request, sys; sys.exit(0 if urllib.request.urlopen('$url').read().count(b'seg-') >= 3 else 1)"
}
wait_for 30 segments_listed
wav_seconds() { python3 -c "import os; print(max(0, os.path.getsize('$1') - 44) / 176400)"; }
recorded_past() { python3 -c "import sys; sys.exit(0 if $(wav_seconds "$work/capture.wav") > $1 else 1)"; }

"$program" --headless --no-playback --capture-url "$url" --save "$work/capture.wav" \
  --settings "$work/settings.ini" >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
# The first three segments at once, then two more as they are made.
wait_for 60 recorded_past 10
stop_program

echo "--- program output"
cat "$work/program.out"
cat "$work/program.err"
status=0
if [ "$program_status" -ne 0 ]; then
  echo "FAIL: the program ended with status $program_status after SIGTERM"
  status=1
fi
grep -q "^stream drop-outs: 0, " "$work/program.out" || { echo "FAIL: a drop-out"; status=1; }
python3 - "$work/capture.wav" "$here" <<'PY' || status=1
import sys
sys.path.insert(0, sys.argv[2])
from wav_clicks import clicks as find_clicks
rate, frames, clicks, gaps = find_clicks(sys.argv[1])
print(f"{len(clicks)} clicks in {frames / rate:.2f} s, apart: " +
      " ".join(f"{g:.3f}" for g in gaps))
# The track is a whole number of MP3 frames, a little over a second.
period = sorted(gaps)[len(gaps) // 2] if gaps else 0
ok = len(clicks) >= 8 and 1.0 < period < 1.1 and all(abs(g - period) < 0.002 for g in gaps)
print("PASS" if ok else "FAIL: the clicks are not one period apart, each once")
sys.exit(0 if ok else 1)
PY
exit "$status"
