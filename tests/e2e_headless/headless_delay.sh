#!/usr/bin/env bash
# Runs `quillanvero --headless --delay DELAY --save` between the radio and tv
# sinks of a private sound server (scripts/pulse_stack.sh or
# scripts/pipewire_stack.sh) and measures the delay heard on the hub: clicks
# played into the radio and what the program plays into the tv land on one
# 4-channel sink, one sample clock. The sinks are not warmed: the program must
# cope with a source that starts late.
#   headless_delay.sh PROGRAM DELAY [TOLERANCE [MAX_UNDERRUNS]]
set -euo pipefail
program=$1
delay=$2
tolerance=${3:-0.010}
max_underruns=${4:-0}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/run_support.sh" e2e

python3 "$measure" --expect "$delay" --tolerance "$tolerance" --wait "$(python3 -c "print($delay + 60)")" \
  --ready-file "$work/recording" --go-file "$work/go" >"$work/measure.out" 2>&1 &
measure_pid=$!
wait_for 30 test -e "$work/recording"

"$program" --headless --delay "$delay" --save "$work/capture.wav" --settings "$work/settings.ini" \
  >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
# The clicks start once the program has opened its recording device.
wait_for 20 counting_down
touch "$work/go"
measure_status=0
wait "$measure_pid" || measure_status=$?
measure_pid=""

stop_program

echo "--- measurement"
cat "$work/measure.out"
echo "--- program output"
cat "$work/program.out"
cat "$work/program.err" >&2
[ -n "${QV_E2E_KEEP:-}" ] && cp "$work"/*.wav "$QV_E2E_KEEP"/
status=0
if [ "$measure_status" -ne 0 ]; then
  echo "FAIL: the heard delay is not $delay s within $tolerance s"
  status=1
fi
if [ "$program_status" -ne 0 ]; then
  echo "FAIL: the program ended with status $program_status after SIGTERM"
  status=1
fi
python3 "$here/check_run.py" "$work" "$max_underruns" || status=1
exit "$status"
