# Sourced by the test scripts.
# wait_for SECONDS COMMAND...: polls a condition every 0.1 s, fails the test
# (exit 1) when it does not hold within SECONDS.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  echo "FAIL: timed out after ${seconds}s waiting for: $*" >&2
  exit 1
}
