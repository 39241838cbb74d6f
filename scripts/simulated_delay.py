#!/usr/bin/env python3
"""Measures the heard delay in what a simulated playback card played.

    simulated_delay.py RECORD.wav --period P --delay D [--capture-skew PPM]
                       [--playback-skew PPM] [--tolerance S] [--settle S]

RECORD.wav is the program's QUILLANVERO_WAVE_DRIVER="simulated:...,record=FILE"
output: sample n was heard n / (rate x (1 + playback skew)) seconds after the
recording card started, whose burst k (k >= 1) was captured at
k x P / (1 + capture skew). Prints every click's error and, with --tolerance,
fails when a click is off by more, except within --settle seconds after the
first click or after a click that broke step (a stall of the whole program
loses audio on both cards: the delay must be back within that time).
"""
import argparse
import struct
import sys
import wave

THRESHOLD = 4000


def main():
    p = argparse.ArgumentParser()
    p.add_argument("record")
    p.add_argument("--period", type=float, required=True)
    p.add_argument("--delay", type=float, required=True)
    p.add_argument("--capture-skew", type=float, default=0.0)
    p.add_argument("--playback-skew", type=float, default=0.0)
    p.add_argument("--tolerance", type=float)
    p.add_argument("--settle", type=float, default=5.0)
    p.add_argument("--every", type=int, default=1, help="print every Nth click")
    a = p.parse_args()

    with wave.open(a.record, "rb") as w:
        rate, channels = w.getframerate(), w.getnchannels()
        frames = w.readframes(w.getnframes())
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)[::channels]
    heard_rate = rate * (1 + a.playback_skew * 1e-6)
    capture_scale = 1 + a.capture_skew * 1e-6
    quiet_needed = int(rate * a.period / 2)
    onsets, quiet = [], quiet_needed
    for i, v in enumerate(samples):
        if abs(v) >= THRESHOLD:
            if quiet >= quiet_needed:
                onsets.append(i)
            quiet = 0
        else:
            quiet += 1

    errors = []  # (heard at, error)
    for n in onsets:
        heard = n / heard_rate
        k = round((heard - a.delay) * capture_scale / a.period)
        errors.append((heard, heard - k * a.period / capture_scale - a.delay))
    if not errors:
        print("FAIL: no click was heard")
        return 1

    failures = 0
    forgive_until = errors[0][0] + a.settle
    previous = errors[0][1]
    worst = 0.0
    for index, (heard, error) in enumerate(errors):
        broke_step = abs(error - previous) > 0.010
        if broke_step:
            forgive_until = heard + a.settle
        previous = error
        judged = heard >= forgive_until
        if judged:
            worst = max(worst, abs(error))
        bad = judged and a.tolerance is not None and abs(error) > a.tolerance
        failures += bad
        if bad or broke_step or index % a.every == 0:
            note = " (step)" if broke_step else (" FAIL" if bad else "")
            print(f"heard at {heard:9.3f} s: {error * 1000:+8.3f} ms{note}")
    print(f"{len(errors)} clicks; worst {worst * 1000:.3f} ms after settling")
    if failures:
        print(f"FAIL: {failures} clicks off by more than {a.tolerance * 1000:.1f} ms")
        return 1
    return 0


sys.exit(main())
