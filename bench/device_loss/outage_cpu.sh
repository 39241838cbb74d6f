#!/usr/bin/env bash
# Measures the processor time the program takes while its sound server is gone
# (the goal: at most 1 % of a core): runs the headless delay between the radio
# and tv sinks of a private PulseAudio server, kills the server (SIGKILL) and
# reads the program's CPU ticks from /proc over the outage.
#   bench/device_loss/outage_cpu.sh [PROGRAM] [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${1:-$root/build/bin/quillanvero}"
seconds="${2:-10}"

if [ -z "${QV_PULSE_START:-}" ]; then
  # Runs itself inside a private server.
  exec "$root/scripts/pulse_stack.sh" "$0" "$program" "$seconds"
fi
work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$root/scripts/wait_for.sh"

"$program" --headless --delay 2 --settings "$work/settings.ini" >"$work/out" 2>"$work/err" &
program_pid=$!
wait_for 30 grep -q "^playing$" "$work/out"
ticks() { sed 's/^.*) //' "/proc/$program_pid/stat" | awk '{print $12 + $13}'; }
busy_ticks=$(ticks)
busy_from=$(date +%s.%N)
sleep "$seconds"
busy=$(python3 -c "import sys; t, hz, s = map(float, sys.argv[1:]); print(f'{100 * t / hz / s:.2f}')" \
  "$(($(ticks) - busy_ticks))" "$(getconf CLK_TCK)" "$(python3 -c "import time; print(time.time() - $busy_from)")")
kill -9 "$QV_PULSE_PID"
wait_for 5 grep -q "device lost" "$work/err"
idle_ticks=$(ticks)
idle_from=$(date +%s.%N)
sleep "$seconds"
idle=$(python3 -c "import sys; t, hz, s = map(float, sys.argv[1:]); print(f'{100 * t / hz / s:.2f}')" \
  "$(($(ticks) - idle_ticks))" "$(getconf CLK_TCK)" "$(python3 -c "import time; print(time.time() - $idle_from)")")
echo "device loss: CPU while delaying ${busy} % of a core, while the server is gone ${idle} % (goal 1 %)"
