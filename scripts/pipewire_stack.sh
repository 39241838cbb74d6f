#!/usr/bin/env bash
# Runs a command inside a private PipeWire sound server (pipewire, wireplumber
# and pipewire-pulse as an ordinary process tree with their own runtime folder
# and session bus) and stops every process however the command ends. The
# layout and the environment are those of scripts/pulse_stack.sh: a 4-channel
# null sink "hub" (aux0..aux3) with "radio" remapped onto channels 1-2 and "tv"
# onto 3-4, made through the pulse protocol.
#
#   scripts/pipewire_stack.sh COMMAND [ARGS...]
#
# The command sees PULSE_SERVER, PULSE_SOURCE, PULSE_SINK, QV_HUB_SOURCE,
# ALSA_CONFIG_PATH (pulse-plugin PCMs default, radio, radio_monitor, tv,
# tv_monitor, hub_monitor, no_server), QV_PIPEWIRE_STACK=1, QV_PULSE_PID (the
# pulse server's process id), QV_PULSE_START (starts the pulse server again
# after a test stopped it, with the same socket and sinks; prints the new pid)
# and TSAN_OPTIONS. Works as a normal user and as
# root. Without PipeWire it exits 77 (skip), or fails when CI=true.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

for tool in pipewire wireplumber pipewire-pulse dbus-daemon pactl; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = "true" ]; then
      echo "pipewire_stack: $tool not found; the PipeWire tests cannot run in CI" >&2
      exit 1
    fi
    echo "pipewire_stack: $tool not found, skipping" >&2
    exit 77
  fi
done

stack_dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-pipewire.XXXXXX")
pids=()

stop() {
  local pid=$1
  kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

cleanup() {
  # Clients first (the pulse servers, however often started), the bus last.
  local i pid
  for pid in $(cat "$stack_dir/pulse.pids" 2>/dev/null || true); do stop "$pid"; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
  rm -rf "$stack_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$stack_dir/runtime" "$stack_dir/home/.config/pipewire/pipewire.conf.d" \
  "$stack_dir/home/.config/pipewire/pipewire-pulse.conf.d" "$stack_dir/state"
chmod 700 "$stack_dir/runtime"

export XDG_RUNTIME_DIR="$stack_dir/runtime"
export PIPEWIRE_RUNTIME_DIR="$stack_dir/runtime"
export PULSE_RUNTIME_PATH="$stack_dir/runtime/pulse"
export XDG_CONFIG_HOME="$stack_dir/home/.config"
export XDG_STATE_HOME="$stack_dir/state"
export HOME="$stack_dir/home"
unset DISPLAY WAYLAND_DISPLAY PIPEWIRE_REMOTE PULSE_SERVER DBUS_SYSTEM_BUS_ADDRESS || true

# One clock rate for every node: the clicks then reach both ends unresampled.
cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/qv-rate.conf" <<'CONF'
context.properties = {
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}
CONF

dbus-daemon --session --nofork --nopidfile --address="unix:path=$stack_dir/runtime/bus" \
  2>"$stack_dir/dbus.log" &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$stack_dir/runtime/bus"

# wait_until SECONDS COMMAND...: polls until COMMAND succeeds or a server died.
wait_until() {
  local seconds=$1
  shift
  local pid
  for _ in $(seq $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || return 1; done
    sleep 0.1
  done
  return 1
}

fail_start() {
  echo "pipewire_stack: $1 did not start:" >&2
  tail -n 20 "$stack_dir"/*.log >&2 || true
  exit 1
}

wait_until 10 test -S "$stack_dir/runtime/bus" || fail_start dbus-daemon
pipewire 2>"$stack_dir/pipewire.log" &
pids+=($!)
wait_until 10 test -S "$stack_dir/runtime/pipewire-0" || fail_start pipewire
wireplumber 2>"$stack_dir/wireplumber.log" &
pids+=($!)
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"

# The pulse server and its sinks, as a script of its own: the stack starts it
# here, and a test that stopped the server starts it again ($QV_PULSE_START).
# The sinks are the server's modules: they go with it and come back with it.
start_pulse="$stack_dir/start_pulse"
cat >"$start_pulse" <<START
#!/usr/bin/env bash
set -euo pipefail
wait_until() {
  local seconds=\$1
  shift
  for _ in \$(seq \$((seconds * 10))); do
    "\$@" >/dev/null 2>&1 && return 0
    kill -0 "\$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
fail_start() {
  echo "pipewire_stack: \$1 did not start:" >&2
  tail -n 20 "$stack_dir"/*.log >&2 || true
  exit 1
}
pipewire-pulse 2>>"$stack_dir/pipewire-pulse.log" </dev/null >/dev/null &
pid=\$!
echo "\$pid" >>"$stack_dir/pulse.pids"
wait_until 20 pactl info || fail_start pipewire-pulse
pactl load-module module-null-sink sink_name=hub channels=4 channel_map=aux0,aux1,aux2,aux3 \\
  rate=44100 sink_properties=device.description=Hub >/dev/null
pactl load-module module-remap-sink sink_name=radio master=hub channels=2 \\
  master_channel_map=aux0,aux1 channel_map=front-left,front-right remix=no \\
  sink_properties=device.description=Radio >/dev/null
pactl load-module module-remap-sink sink_name=tv master=hub channels=2 \\
  master_channel_map=aux2,aux3 channel_map=front-left,front-right remix=no \\
  sink_properties=device.description=TV >/dev/null
for name in hub radio tv; do
  wait_until 20 sh -c "pactl list short sinks | grep -qw \$name && pactl list short sources | grep -qw \$name.monitor" ||
    fail_start "the \$name sink"
done
echo "\$pid"
START
chmod +x "$start_pulse"
pulse_pid=$("$start_pulse") || exit 1

. "$(dirname "$0")/stack_client_env.sh"
export_client_environment "$stack_dir" "PipeWire"
export QV_PIPEWIRE_STACK=1
export QV_PULSE_PID="$pulse_pid"
export QV_PULSE_START="$start_pulse"

status=0
"$@" || status=$?
exit "$status"
