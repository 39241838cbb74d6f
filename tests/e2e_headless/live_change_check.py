#!/usr/bin/env python3
"""Checks a recording of the hub (scripts/hub_delay.py --keep) made while the
delay was changed live through a list of targets.

    live_change_check.py HUB.raw --targets 2.0,2.5,1.8,3.0 --tolerance 0.030
                         [--glide-last] [--period 2.5] [--rate 44100]

Every tv click is paired with the radio click it came from (the clicks are
further apart than the targets' spread, so one radio click fits). The heard
delays must go through the targets in order, each heard at least twice within
the tolerance; with --glide-last the delays between the last two targets may
lie anywhere between them (the glide). A click may be lost only where the
delay got shorter (skipped over); none may come out twice. With --underruns N
(the playback underruns the program reported) up to N clicks may miss the
tolerance or be lost: a gap at the sound card is heard and counted, and the
loop takes a moment to make it good; they are shown, not judged.
Exit status 0 when all holds, 1 otherwise.
"""
import argparse
import array
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from hub_delay import CHANNELS, OnsetFinder  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    p.add_argument("raw")
    p.add_argument("--targets", required=True)
    p.add_argument("--tolerance", type=float, default=0.030)
    p.add_argument("--glide-last", action="store_true")
    p.add_argument("--period", type=float, default=2.5)
    p.add_argument("--rate", type=int, default=44100)
    p.add_argument("--threshold", type=int, default=8000)
    p.add_argument("--underruns", type=int, default=0)
    args = p.parse_args()
    targets = [float(t) for t in args.targets.split(",")]
    rate = args.rate

    samples = array.array("h")
    with open(args.raw, "rb") as f:
        samples.frombytes(f.read())
    frames = len(samples) // CHANNELS
    quiet = int(args.period * rate / 2)
    radio = OnsetFinder(0, args.threshold, quiet)
    tv = OnsetFinder(2, args.threshold, quiet)
    view = memoryview(samples)
    radio.scan(view, frames)
    tv.scan(view, frames)

    low = min(targets) - args.tolerance - 0.2
    high = max(targets) + args.tolerance + 0.2
    ok = True
    used = set()
    phase = 0
    at_target = [0] * len(targets)
    errors = [[] for _ in targets]
    excused = 0
    print(f"clicks: radio {len(radio.onsets)}, tv {len(tv.onsets)}")
    for t in tv.onsets:
        candidates = [r for r in radio.onsets if low <= (t - r) / rate <= high]
        if len(candidates) != 1:
            print(f"FAIL: tv click at {t / rate:.3f} s fits {len(candidates)} radio clicks")
            ok = False
            continue
        r = candidates[0]
        if r in used:
            print(f"FAIL: radio click at {r / rate:.3f} s heard twice")
            ok = False
        used.add(r)
        d = (t - r) / rate
        note = ""
        if abs(d - targets[phase]) <= args.tolerance:
            pass
        elif phase + 1 < len(targets) and abs(d - targets[phase + 1]) <= args.tolerance:
            phase += 1
        elif (args.glide_last and phase == len(targets) - 2 and
              min(targets[-2:]) - args.tolerance <= d <= max(targets[-2:]) + args.tolerance):
            note = " (gliding)"
        elif excused < args.underruns:
            excused += 1
            print(f"click heard {d:.4f} s after it was played: not judged (after an underrun)")
            continue
        else:
            print(f"FAIL: click heard {d:.4f} s after it was played, expected "
                  f"{targets[phase]:.3f}" + (f" or {targets[phase + 1]:.3f}"
                                             if phase + 1 < len(targets) else ""))
            ok = False
            continue
        if not note:
            at_target[phase] += 1
            errors[phase].append(d - targets[phase])
        print(f"radio {r / rate:8.3f} s -> tv {t / rate:8.3f} s: heard {d * 1000:9.3f} ms "
              f"(target {targets[phase]:.3f} s, {1000 * (d - targets[phase]):+.3f} ms){note}")
    for i, target in enumerate(targets):
        e = errors[i]
        if e:
            print(f"target {target:.3f} s: {len(e)} clicks, mean {1000 * sum(e) / len(e):+.3f} ms, "
                  f"worst {1000 * max(e, key=abs):+.3f} ms")
        if at_target[i] < 2:
            print(f"FAIL: the delay of {target:.3f} s was heard {at_target[i]} times (2 needed)")
            ok = False
    lost = [r for r in radio.onsets if r not in used and r / rate < tv.onsets[-1] / rate - high] \
        if tv.onsets else radio.onsets
    shorter = sum(1 for a, b in zip(targets, targets[1:]) if b < a)
    print(f"radio clicks never heard: {len(lost)} (changes to a shorter delay: {shorter})")
    if len(lost) > shorter + args.underruns - excused:
        print("FAIL: clicks lost where the delay did not get shorter")
        ok = False
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
