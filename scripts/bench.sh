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
bash bench/lean/compare.sh build/bin/quillanvero 60 60 "pipewire pulse" -- --window
