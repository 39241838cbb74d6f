#!/usr/bin/env bash
# What the delay costs at rest, side by side with the sound server's own
# loopback on the same private server: on PipeWire (its pulse server) against
# pw-loopback -d DELAY, on PulseAudio against module-loopback
# latency_msec=DELAY*1000. Prints process CPU, server CPU, context switches,
# wake-ups, threads and RSS, each as a ratio against the peer
# (bench/lean/lean_run.py does the measuring).
#   bench/lean/compare.sh [PROGRAM] [DELAY] [SECONDS] [SERVERS] [-- lean_run.py options]
# DELAY 60 s and SECONDS 60 per run by default; SERVERS "pipewire pulse".
# Goals at 60 s on PipeWire's pulse server: at most 0.5 % of a core and 2.5 x
# pw-loopback's process CPU, at most 120 wake-ups/s, no more server CPU than
# pw-loopback causes; the window open and idle at most 0.3 % (--window).
# RSS at a 600 s delay: at most 1.03 x the audio held (105.8 MB) plus the
# program at rest:  bench/lean/compare.sh build/bin/quillanvero 600 10 pulse -- --no-peer
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="$(realpath "${1:-$root/build/bin/quillanvero}")"
delay="${2:-60}"
seconds="${3:-60}"
servers="${4:-pipewire pulse}"
shift $(($# < 4 ? $# : 4))
[ "${1:-}" = "--" ] && shift

status=0
for server in $servers; do
  case "$server" in
    pipewire) stack="$root/scripts/pipewire_stack.sh" ;;
    pulse) stack="$root/scripts/pulse_stack.sh" ;;
    *) echo "compare: unknown server $server (pipewire or pulse)" >&2; exit 2 ;;
  esac
  "$stack" python3 "$root/bench/lean/lean_run.py" "$program" --delay "$delay" \
    --seconds "$seconds" "$@" || {
    code=$?
    [ "$code" -eq 77 ] && echo "compare: $server not installed, skipped" >&2 && continue
    status=$code
  }
done
exit "$status"
