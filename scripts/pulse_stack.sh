#!/usr/bin/env bash
# Runs a command inside a private PulseAudio sound server and stops the server
# however the command ends. The server has one 4-channel null sink "hub"
# (aux0..aux3) and two 2-channel sinks remapped onto it: "radio" on channels
# 1-2 and "tv" on channels 3-4. One recording of hub.monitor holds both ends on
# one sample clock, so the gap between them is the delay a listener hears.
#
#   scripts/pulse_stack.sh COMMAND [ARGS...]
#
# The command sees:
#   PULSE_SERVER        the private server's socket
#   PULSE_SOURCE        radio.monitor (what ALSA's "default" captures)
#   QV_HUB_SOURCE       hub.monitor   (4 channels: radio 1-2, tv 3-4)
#   PULSE_SINK          tv            (where ALSA's "default" plays)
#   ALSA_CONFIG_PATH    a config whose "default" PCM is the pulse plugin, plus the
#                       PCMs radio, radio_monitor, tv and tv_monitor (with hints)
#   QV_PULSE_STACK=1
#   QV_PULSE_PID        the server's process id (a test may stop it)
#   QV_PULSE_START      a command that starts the server again after it was
#                       stopped: same socket, same sinks; prints the new pid
#   TSAN_OPTIONS        plus suppressions for libpulse's internal races
# Works as a normal user and as root. Without pulseaudio it exits 77 (skip), or
# fails when CI=true.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
  if [ "${CI:-}" = "true" ]; then
    echo "pulse_stack: pulseaudio/pactl not found; the real-audio tests cannot run in CI" >&2
    exit 1
  fi
  echo "pulse_stack: pulseaudio not found, skipping" >&2
  exit 77
fi

stack_dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-pulse.XXXXXX")
pid_file="$stack_dir/server.pid"

cleanup() {
  local pulse_pid
  pulse_pid=$(cat "$pid_file" 2>/dev/null || true)
  if [ -n "$pulse_pid" ] && kill -0 "$pulse_pid" 2>/dev/null; then
    kill "$pulse_pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pulse_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pulse_pid" 2>/dev/null || true
  fi
  rm -rf "$stack_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$stack_dir/runtime" "$stack_dir/home"
chmod 700 "$stack_dir/runtime"
socket="$stack_dir/runtime/native"

# The server and its clients get their own runtime, home and config folders.
export XDG_RUNTIME_DIR="$stack_dir/runtime"
export PULSE_RUNTIME_PATH="$stack_dir/runtime"
export PULSE_STATE_PATH="$stack_dir/runtime"
export XDG_CONFIG_HOME="$stack_dir/home/.config"
export HOME="$stack_dir/home"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY || true
export PULSE_SERVER="unix:$socket"

# The server's start, as a script of its own: the stack starts it here, and a
# test that stopped the server starts the same one again ($QV_PULSE_START).
# It records the pid for the cleanup, waits until the server answers and
# prints the pid.
start_server="$stack_dir/start_server"
cat >"$start_server" <<START
#!/usr/bin/env bash
set -euo pipefail
rm -f "$socket"
pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --disallow-exit \\
  --use-pid-file=no --disable-shm=yes --log-target=stderr --log-level=error \\
  -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \\
  -L "module-null-sink sink_name=hub channels=4 channel_map=aux0,aux1,aux2,aux3 sink_properties=device.description=Hub" \\
  -L "module-remap-sink sink_name=radio master=hub channels=2 master_channel_map=aux0,aux1 channel_map=front-left,front-right remix=no sink_properties=device.description=Radio" \\
  -L "module-remap-sink sink_name=tv master=hub channels=2 master_channel_map=aux2,aux3 channel_map=front-left,front-right remix=no sink_properties=device.description=TV" \\
  2>>"$stack_dir/pulseaudio.log" </dev/null >/dev/null &
pid=\$!
disown "\$pid" 2>/dev/null || true
echo "\$pid" >"$pid_file"
for _ in \$(seq 100); do
  if pactl info >/dev/null 2>&1; then
    echo "\$pid"
    exit 0
  fi
  kill -0 "\$pid" 2>/dev/null || break
  sleep 0.1
done
echo "pulse_stack: the sound server did not start:" >&2
cat "$stack_dir/pulseaudio.log" >&2 || true
exit 1
START
chmod +x "$start_server"
pulse_pid=$("$start_server") || exit 1

. "$(dirname "$0")/stack_client_env.sh"
export_client_environment "$stack_dir" "PulseAudio"
export QV_PULSE_STACK=1
export QV_PULSE_PID="$pulse_pid"
export QV_PULSE_START="$start_server"

status=0
"$@" || status=$?
exit "$status"
