#!/usr/bin/env bash
# Calibrates the hub measurement: the sound server's own loopback from
# radio.monitor to tv, set to DELAY seconds, must be heard DELAY later on the
# hub. Runs inside scripts/pulse_stack.sh or scripts/pipewire_stack.sh; both
# use the pulse server's module-loopback. pw-loopback -d slips by whole
# 512-frame cycles on a loaded machine (+0.1 s at 30 s), so it is only used
# when QV_CALIBRATION_LOOPBACK=pw-loopback asks for it (PipeWire only).
#   loopback_delay.sh DELAY [TOLERANCE]
set -euo pipefail
delay=$1
tolerance=${2:-0.010}
here=$(cd "$(dirname "$0")" && pwd)
measure="$here/../../scripts/hub_delay.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-calibration.XXXXXX")
loopback_pid=""
module=""
measure_pid=""
cleanup() {
  [ -n "$measure_pid" ] && kill "$measure_pid" 2>/dev/null || true
  [ -n "$loopback_pid" ] && kill "$loopback_pid" 2>/dev/null || true
  [ -n "$module" ] && pactl unload-module "$module" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$here/../../scripts/wait_for.sh"

# The recorder joins first: on PipeWire a stream joining changes the graph's
# cycle size, which must not happen under a running loopback.
python3 "$measure" --expect "$delay" --tolerance "$tolerance" \
  --ready-file "$work/recording" --go-file "$work/go" &
measure_pid=$!
wait_for 30 test -e "$work/recording"

if [ "${QV_CALIBRATION_LOOPBACK:-}" = pw-loopback ]; then
  node="qv-calibration-loopback"
  echo "loopback: pw-loopback -d $delay, radio.monitor -> tv"
  pw-loopback -n "$node" -d "$delay" -C radio -P tv \
    --capture-props='stream.capture.sink=true' >/dev/null &
  loopback_pid=$!
  linked() {
    local links
    links=$(pw-link -l 2>/dev/null) || return 1
    grep -q "input.$node:input_FR" <<<"$links" && grep -q "output.$node:output_FR" <<<"$links" &&
      [ "$(grep -c -- "-> input.$node:\|<- output.$node:" <<<"$links")" -ge 4 ]
  }
  wait_for 20 linked
else
  latency_msec=$(python3 -c "print(round($delay * 1000))")
  echo "loopback: module-loopback latency_msec=$latency_msec, radio.monitor -> tv"
  module=$(pactl load-module module-loopback source=radio.monitor sink=tv \
    latency_msec="$latency_msec" source_dont_move=true sink_dont_move=true)
fi

touch "$work/go"
status=0
wait "$measure_pid" || status=$?
measure_pid=""
exit "$status"
