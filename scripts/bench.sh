#!/usr/bin/env bash
# Runs every benchmark of the plain build, then the measuring scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in build/bin/bench_*; do
  [ -x "$b" ] && "$b"
done
bash bench/startup/window_shown.sh build/bin/quillanvero
bash bench/delay_drift/drift_hour.sh build/bin/quillanvero
bash bench/device_loss/outage_cpu.sh build/bin/quillanvero
# Heard minus set delay on fresh private servers (600 s too: run
# bench/heard_delay/heard_delay.sh without delays, over twenty minutes).
bash bench/heard_delay/heard_delay.sh build/bin/quillanvero 0.05 2.35 30
bash bench/lean/compare.sh build/bin/quillanvero 60 60 "pipewire pulse" -- --window
