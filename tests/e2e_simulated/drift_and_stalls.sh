#!/usr/bin/env bash
# The program headless on simulated cards whose clocks drift apart, sped up,
# with the whole process stopped now and then (SIGSTOP, as a busy machine or a
# suspended laptop would): everything the playback card plays is recorded on
# the recording's time line, and every click must be heard one delay later.
#   drift_and_stalls.sh PROGRAM SECONDS SPEED STALLS TOLERANCE [DELAY]
# SECONDS of real time, the audio clock SPEED times faster; STALLS stops of
# 0.3 s real time spread over the run.
set -euo pipefail
program=$1
seconds=$2
speed=$3
stalls=$4
tolerance=$5
delay=${6:-2.35}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-sim.XXXXXX")
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -CONT "$program_pid" 2>/dev/null || true
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export QUILLANVERO_WAVE_DRIVER="simulated:capture-skew=200,playback-skew=-200,speed=$speed,clicks=1,record=$work/played.wav"
"$program" --headless --delay "$delay" --duration "$seconds" --settings "$work/settings.ini" \
  >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
if [ "$stalls" -gt 0 ]; then
  gap=$(python3 -c "print($seconds / ($stalls + 1))")
  for _ in $(seq "$stalls"); do
    sleep "$gap"  # the stalls are the test's input, spread over the run
    kill -STOP "$program_pid"
    sleep 0.3
    kill -CONT "$program_pid"
  done
fi
status=0
wait "$program_pid" || status=$?
program_pid=""
tail -3 "$work/program.out"
cat "$work/program.err" >&2
if [ "$status" -ne 0 ]; then
  echo "FAIL: the program ended with status $status"
  exit 1
fi
python3 "$here/../../scripts/simulated_delay.py" "$work/played.wav" --period 1 --delay "$delay" \
  --capture-skew 200 --playback-skew -200 --tolerance "$tolerance" --every "${QV_SIM_EVERY:-60}"
