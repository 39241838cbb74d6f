#!/usr/bin/env bash
# Starts the program without a display on a system whose ALSA knows no device:
# it must run on the simulated cards, say so in one line, print none of ALSA's
# own messages, play, and stop cleanly on SIGTERM.
set -uo pipefail
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "# no devices" >"$scratch/alsa.conf"
# There before the program starts, so the wait below never misses it.
: >"$scratch/out"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QUILLANVERO_WAVE_DRIVER \
  ALSA_CONFIG_PATH="$scratch/alsa.conf" \
  "$program" --settings "$scratch/settings.ini" >"$scratch/out" 2>"$scratch/err" &
pid=$!

# Wait for the delayed sound to start (or the program to end), 60 s at most.
timeout 60 tail -n +1 --pid="$pid" -f "$scratch/out" | grep -q -m1 "playing"
kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=$?

fail=0
check() { if ! eval "$1"; then echo "FAILED: $2"; fail=1; fi; }
check '[ "$status" -eq 0 ]' "exit status $status"
check 'grep -q "playing" "$scratch/out"' "the delayed sound never started"
check '! grep -q "ALSA lib" "$scratch/err" "$scratch/out"' "ALSA's own messages were printed"
check '[ "$(grep -ci simulated "$scratch/err")" -eq 1 ]' "not one line about the simulated cards"
if [ "$fail" -ne 0 ]; then
  echo "--- stdout"; cat "$scratch/out"; echo "--- stderr"; cat "$scratch/err"
fi
exit "$fail"
