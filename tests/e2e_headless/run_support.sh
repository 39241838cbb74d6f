# Sourced by the end-to-end scripts of this folder, after they set `here`:
#   . "$here/run_support.sh" NAME
# gives a scratch folder $work (qv-NAME.*) that goes at exit together with the
# measurement and the program when they still run ($measure_pid,
# $program_pid), the hub measurement $measure, wait_for, `running`,
# `counting_down` and `stop_program`.
measure="$here/../../scripts/hub_delay.py"
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-$1.XXXXXX")
measure_pid=""
program_pid=""
cleanup() {
  [ -n "$measure_pid" ] && kill "$measure_pid" 2>/dev/null || true
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$here/../../scripts/wait_for.sh"
running() { kill -0 "$program_pid" 2>/dev/null; }
# The program's countdown has begun (or the program ended).
counting_down() { grep -q "s\.$" "$work/program.out" 2>/dev/null || ! running; }
# Ends the program with SIGTERM and waits for it; $program_status says how it ended.
stop_program() {
  kill -TERM "$program_pid"
  program_status=0
  wait "$program_pid" || program_status=$?
  program_pid=""
}
