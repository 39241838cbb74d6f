#!/usr/bin/env bash
# One hour of the program on simulated cards 400 ppm apart (capture +200,
# playback -200), the audio clock 50 times real time (72 s), with four stops
# of the whole process: prints the heard delay every five minutes, every
# step and the worst error after settling (goal: 2 ms).
#   drift_hour.sh PROGRAM [DELAY]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
QV_SIM_EVERY=300 bash "$here/../../tests/e2e_simulated/drift_and_stalls.sh" "$1" 72 50 4 0.002 \
  "${2:-2.35}"
