#!/usr/bin/env bash
# Changes the delay of `quillanvero --headless` live, through its control
# socket, between the radio and tv sinks of a private sound server, and checks
# on the hub (one sample clock) that every click is heard at the delay in
# force: 2.00 s, then +0.5 -> 2.50 s, then =1.80 -> 1.80 s, then a glide to 3.00 s.
#   live_change.sh PROGRAM [TOLERANCE]
set -euo pipefail
program=$1
tolerance=${2:-0.030}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/run_support.sh" live

playing() { grep -q "^playing" "$work/program.out" 2>/dev/null || ! running; }
# The program prints a line of levels once a second: a clock of its own.
levels() { grep -c "^levels" "$work/program.out" 2>/dev/null || true; }
levels_past() { [ "$(levels)" -ge "$1" ] || ! running; }
settled_at() {  # the program's own heard delay is within 5 ms of $1, no change under way
  tail -n 1 "$work/program.out" | awk -v want="$1" '
    /changing/ { exit 1 }
    { for (i = 1; i < NF; i++) if ($i == "heard") { d = $(i + 1) - want; exit !(d < 0.005 && d > -0.005) } exit 1 }' \
    || ! running
}
send() {
  python3 - "$work/control" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(sys.argv[2].encode() + b"\n")
print("sent", sys.argv[2], "->", s.recv(200).decode().strip())
PY
}
# A few clicks at the delay in force before the next change.
hold() { local from; from=$(levels); wait_for 60 levels_past $((from + 8)); }

python3 "$measure" --expect 2.0 --tolerance 5 --clicks 34 --period 2.5 --wait 60 \
  --keep "$work/hub.raw" --ready-file "$work/recording" --go-file "$work/go" \
  >"$work/measure.out" 2>&1 &
measure_pid=$!
wait_for 30 test -e "$work/recording"

"$program" --headless --delay 2.00 --settings "$work/settings.ini" --control "$work/control" \
  >"$work/program.out" 2>"$work/program.err" </dev/null &
program_pid=$!
wait_for 20 counting_down
touch "$work/go"
wait_for 30 playing
hold
send "+0.5"
wait_for 30 settled_at 2.5
hold
send "=1.80"
wait_for 30 settled_at 1.8
hold
send "glide"
send "=3.00"
wait_for 60 settled_at 3.0
hold
running || { echo "FAIL: the program ended early"; cat "$work/program.err"; exit 1; }
wait "$measure_pid" || true
measure_pid=""
stop_program

echo "--- program output"
grep -v "^levels" "$work/program.out" || true
grep "change heard" "$work/program.out" || true
cat "$work/program.err" >&2
echo "--- measurement"
status=0
underruns=$(sed -n 's/^playback: \([0-9]*\) underruns.*/\1/p' "$work/program.out")
python3 "$here/live_change_check.py" "$work/hub.raw" --targets 2.0,2.5,1.8,3.0 \
  --tolerance "$tolerance" --glide-last --period 2.5 --underruns "${underruns:-0}" || status=1
if [ "$program_status" -ne 0 ]; then
  echo "FAIL: the program ended with status $program_status after SIGTERM"
  status=1
fi
exit "$status"
