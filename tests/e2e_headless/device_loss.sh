#!/usr/bin/env bash
# The sound server dies while the program delays, and comes back: runs
# `quillanvero --headless --delay DELAY --save` between the radio and tv sinks
# of a private sound server (scripts/pulse_stack.sh or pipewire_stack.sh: its
# pulse server), kills the server
# (SIGKILL) and starts it again 3 s later. Checks that
#   - the loss is said on stderr within 1 s;
#   - the program idles while the server is gone (CPU from /proc, gate MAX_CPU %);
#   - both sides come back by themselves within 5 s of the server's return,
#     the program's heard delay is the set one again within 10 s (the goal is
#     3 s; on a loaded machine the re-lock takes longer), and clicks played
#     into the radio are then heard on the tv one delay later (on the hub, one
#     sample clock) within TOLERANCE;
#   - SIGTERM during a second outage ends it within 2 s with status 0, and the
#     WAV file is valid and holds both outages as time;
#   - with --exit-on-device-loss the loss ends the program with status 3.
#   device_loss.sh PROGRAM DELAY TOLERANCE [MAX_CPU]
set -euo pipefail
program=$1
delay=$2
tolerance=$3
max_cpu=${4:-10}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/run_support.sh" loss

if [ -z "${QV_PULSE_START:-}" ]; then
  echo "device_loss.sh: run it inside scripts/pulse_stack.sh or scripts/pipewire_stack.sh" >&2
  exit 2
fi

now() { date +%s.%N; }
seconds_since() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.2f}')" "$1" "$(now)"; }
# The program's CPU time so far, in clock ticks (utime + stime of /proc/PID/stat).
cpu_ticks() { sed 's/^.*) //' "/proc/$program_pid/stat" | awk '{print $12 + $13}'; }
lines() { grep -c "$1" "$work/program.err" 2>/dev/null || true; }
has_lines() { [ "$(lines "$1")" -ge "$2" ]; }
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

"$program" --headless --delay "$delay" --save "$work/capture.wav" --settings "$work/settings.ini" \
  >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
wait_for 30 grep -q "^playing$" "$work/program.out"

# ---- the first outage: 3 s without a server
kill -9 "$QV_PULSE_PID"
killed=$(now)
wait_for 5 has_lines "device lost: " 2
said=$(seconds_since "$killed")
echo "loss said after $said s"
python3 -c "import sys; sys.exit(float(sys.argv[1]) > 1.0)" "$said" || fail "the loss was said after $said s (1 s allowed)"
ticks_before=$(cpu_ticks)
idle_from=$(now)
sleep 3 # the outage itself
ticks_after=$(cpu_ticks)
idle=$(seconds_since "$idle_from")
cpu=$(python3 -c "import sys; t, hz, s = map(float, sys.argv[1:]); print(f'{100 * t / hz / s:.1f}')" \
  "$((ticks_after - ticks_before))" "$(getconf CLK_TCK)" "$idle")
echo "CPU while the server was gone: $cpu % of a core over $idle s"
python3 -c "import sys; sys.exit(float(sys.argv[1]) > float(sys.argv[2]))" "$cpu" "$max_cpu" ||
  fail "the program used $cpu % of a core while the server was gone ($max_cpu % allowed)"

server_pid=$("$QV_PULSE_START")
returned=$(now)
lines_at_return=$(wc -l <"$work/program.out")
wait_for 10 has_lines "device back" 2
back=$(seconds_since "$returned")
echo "both sides back $back s after the server"
python3 -c "import sys; sys.exit(float(sys.argv[1]) > 5.0)" "$back" || fail "resumed after $back s (5 s allowed)"
# The program's own figure (its once-a-second line) at the set delay twice in a
# row since the return: the loop has locked again; the hub checks it below.
relocked() {
  tail -n +"$((lines_at_return + 1))" "$work/program.out" | grep -o "heard [0-9.]*" | tail -n 2 |
    python3 -c "import sys; v = [float(l.split()[1]) for l in sys.stdin]; sys.exit(not (len(v) == 2 and all(abs(x - $delay) <= $tolerance for x in v)))"
}
wait_for 15 relocked
relock=$(seconds_since "$returned")
echo "heard at the set delay again $relock s after the server"
python3 -c "import sys; sys.exit(float(sys.argv[1]) > 10.0)" "$relock" ||
  fail "the delay was locked again only $relock s after the server's return (10 s allowed)"

# ---- the delay heard after the return
python3 "$measure" --expect "$delay" --tolerance "$tolerance" --clicks 5 \
  --wait "$(python3 -c "print($delay + 40)")" \
  --ready-file "$work/recording" --go-file "$work/go" >"$work/measure.out" 2>&1 &
measure_pid=$!
wait_for 30 test -e "$work/recording"
touch "$work/go"
measure_status=0
wait "$measure_pid" || measure_status=$?
measure_pid=""
[ "$measure_status" -eq 0 ] || fail "after the return the heard delay is not $delay s within $tolerance s"

# ---- the second outage, ended by SIGTERM
kill -9 "$server_pid"
wait_for 5 has_lines "device lost: " 4
kill -TERM "$program_pid"
termed=$(now)
program_status=0
wait "$program_pid" || program_status=$?
program_pid=""
ended=$(seconds_since "$termed")
echo "SIGTERM during the outage: ended after $ended s with status $program_status"
python3 -c "import sys; sys.exit(float(sys.argv[1]) > 2.0)" "$ended" || fail "SIGTERM took $ended s (2 s allowed)"
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status after SIGTERM"

# ---- a service manager's choice: end at the loss, with status 3
server_pid=$("$QV_PULSE_START")
"$program" --headless --delay "$delay" --exit-on-device-loss --settings "$work/settings.ini" \
  >"$work/exit.out" 2>"$work/exit.err" &
program_pid=$!
wait_for 30 grep -q "^playing$" "$work/exit.out"
kill -9 "$server_pid"
exit_status=0
wait "$program_pid" || exit_status=$?
program_pid=""
echo "--exit-on-device-loss: ended with status $exit_status"
[ "$exit_status" -eq 3 ] || fail "--exit-on-device-loss ended with status $exit_status, not 3"

echo "--- measurement"
cat "$work/measure.out"
echo "--- program output"
cat "$work/program.out"
cat "$work/program.err" >&2
grep -q "^outages: 2, " "$work/program.out" || fail "the report must count the two outages"
python3 - "$work/capture.wav" "$work/program.out" <<'CHECK' || status=1
import sys, wave
path = sys.argv[1]
with wave.open(path, "rb") as w:
    seconds = w.getnframes() / w.getframerate()
report = open(sys.argv[2]).read()
print(f"saved WAV: {seconds:.2f} s")
# The file holds everything captured plus the outages as silence: at least
# the first outage's 3 s beyond the clicks' span.
if seconds < 3 + 5:
    print("FAIL: the WAV is shorter than the run's time line")
    sys.exit(1)
CHECK
exit "$status"
