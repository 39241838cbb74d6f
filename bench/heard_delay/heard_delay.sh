#!/usr/bin/env bash
# Measures the delay a listener hears against the one set, on freshly started
# private sound servers (PulseAudio and PipeWire's pulse server, the hub
# layout of scripts/pulse_stack.sh): for each server and each delay, a new
# server, the program headless between "radio" and "tv", and ten clicks heard
# on the hub (scripts/hub_delay.py). Prints heard - set (mean, worst) and the
# spread per run. Not a test: a 600 s delay takes over ten minutes a server.
#   bench/heard_delay/heard_delay.sh [PROGRAM] [DELAYS...]
#   QV_BENCH_STACKS="pulse pipewire" (the default) chooses the servers.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="${1:-$root/build/bin/quillanvero}"
shift || true
delays=("$@")
[ ${#delays[@]} -eq 0 ] && delays=(0.05 2.35 30 600)
stacks=${QV_BENCH_STACKS:-pulse pipewire}

printf "%-9s %8s %12s %12s %10s  %s\n" server "set (s)" "heard-set" "worst" spread notes
for stack in $stacks; do
  for delay in "${delays[@]}"; do
    # A wide gate: the figures are the point, not a pass.
    out=$("$root/scripts/${stack}_stack.sh" "$root/tests/e2e_headless/headless_delay.sh" \
      "$program" "$delay" 1.0 2>&1)
    summary=$(grep -m1 "^heard delay:" <<<"$out")
    if [ -z "$summary" ]; then
      printf "%-9s %8s %12s %12s %10s  %s\n" "$stack" "$delay" - - - "no measurement"
      continue
    fi
    off=$(sed -n 's/.*(\([-+0-9.]*\) ms off).*/\1/p' <<<"$summary")
    spread=$(sed -n 's/.*spread \([0-9.]*\) ms.*/\1/p' <<<"$summary")
    worst=$(grep "^click" <<<"$out" | sed -n 's/.*(\([-+0-9.]*\) ms off).*/\1/p' |
      awk '{ a = $1 < 0 ? -$1 : $1; if (a >= w) { w = a; s = $1 } } END { printf "%+.3f", s }')
    underruns=$(sed -n 's/^playback: \([0-9]*\) underruns.*/\1/p' <<<"$out" | head -1)
    corrections=$(sed -n 's/^heard delay: .*, \([0-9]*\) corrections$/\1/p' <<<"$out" | head -1)
    notes="underruns ${underruns:-?}, corrections ${corrections:-?}"
    shortest=$(grep -m1 -o "cannot delay less than [0-9.]* s" <<<"$out" || true)
    printf "%-9s %8s %9s ms %9s ms %7s ms  %s\n" "$stack" "$delay" "$off" "$worst" "$spread" \
      "$notes${shortest:+, $shortest}"
  done
done
