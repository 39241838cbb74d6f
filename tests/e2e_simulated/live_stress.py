#!/usr/bin/env python3
"""200 random changes of the delay in 60 s of audio, sent as control lines on
standard input to the program headless on simulated cards (200 ppm apart,
clicks every second), jumps and glides mixed; then =2.35 and 20 s to settle.

    live_stress.py PROGRAM [--speed 4] [--tolerance 0.005]

Passes when the program answers every line and runs to the end without a
crash, its playback card never ran dry (no dropout), the memory it holds
stays within what the longest delay needs, and every click of the last 15 s
is heard 2.35 s after it was captured (no drift left behind).
"""
import argparse
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import time
import wave

CAPTURE_SKEW, PLAYBACK_SKEW = 200e-6, -200e-6


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def clicks_heard(path, threshold=4000, gap=0.5):
    with wave.open(path, "rb") as w:
        rate, channels = w.getframerate(), w.getnchannels()
        data = w.readframes(w.getnframes())
    values = struct.unpack("<%dh" % (len(data) // 2), data)[::channels]
    found, last = [], -1e9
    for i, v in enumerate(values):
        if abs(v) >= threshold:
            if i / rate - last > gap:
                found.append(i / (rate * (1 + PLAYBACK_SKEW)))
            last = i / rate
    return found, len(values) / rate


def main():
    p = argparse.ArgumentParser()
    p.add_argument("program")
    p.add_argument("--speed", type=float, default=4.0)
    p.add_argument("--tolerance", type=float, default=0.005)
    p.add_argument("--changes", type=int, default=200)
    p.add_argument("--seconds", type=float, default=60.0, help="audio seconds of changes")
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="qv-stress.")
    played = os.path.join(work, "played.wav")
    env = dict(os.environ)
    env["QUILLANVERO_WAVE_DRIVER"] = (
        f"simulated:capture-skew=200,playback-skew=-200,speed={args.speed},clicks=1,"
        f"record={played}")
    program = subprocess.Popen(
        [args.program, "--headless", "--delay", "2.35", "--settings",
         os.path.join(work, "settings.ini")],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
        text=True, bufsize=1)
    rng = random.Random(14)
    delay = 2.35
    longest = delay
    sent = 0
    rss = []
    # The changes are the test's input: at random moments of the audio clock.
    pace = args.seconds / args.speed / args.changes
    for n in range(args.changes):
        kind = rng.random()
        if kind < 0.4:
            step = rng.choice([0.01, 0.1, 1.0]) * rng.choice([-1, 1])
            line = f"{step:+g}"
            delay = min(600, max(0.05, delay + step))
        elif kind < 0.85:
            delay = round(rng.uniform(0.05, 30.0), 2)
            line = f"={delay}"
        else:
            line = rng.choice(["glide", "jump"])
        longest = max(longest, delay)
        program.stdin.write(line + "\n")
        sent += 1
        time.sleep(rng.uniform(0, 2 * pace))
        if n % 50 == 49:
            rss.append(rss_kb(program.pid))
    program.stdin.write("jump\n=2.35\n")
    program.stdin.flush()
    # 20 s of audio to settle and be heard at 2.35 s, then stop.
    time.sleep(20.0 / args.speed + 1.0)
    rss.append(rss_kb(program.pid))
    program.terminate()
    out, err = program.communicate(timeout=60)
    ok = True
    answers = len(re.findall(r"^target ", out, re.M))
    print(f"lines sent {sent + 2}, answered {answers}; exit status {program.returncode}")
    if program.returncode != 0 or answers != sent + 2:
        print("FAIL: a line went unanswered or the program did not end cleanly")
        print(err)
        ok = False
    under = re.search(r"playback: (\d+) underruns", out)
    print(under.group(0) if under else "no playback report")
    if not under or int(under.group(1)) != 0:
        print("FAIL: the playback card ran dry")
        ok = False
    # Memory: the ring for the longest delay (44.1 kHz stereo 16 bit) plus the rest.
    ring_kb = (longest + 4) * 44100 * 4 / 1024
    print(f"memory (VmRSS) every 50 changes and at the end: {rss} kB; "
          f"longest delay {longest:.2f} s needs {ring_kb:.0f} kB of ring")
    if rss and rss[-1] > rss[0] + ring_kb + 20000:
        print("FAIL: the memory grew beyond what the longest delay needs")
        ok = False
    heard, length = clicks_heard(played)
    last = [h for h in heard if h > length - 15.0]
    errors = []
    for h in last:
        k = round((h - 2.35) * (1 + CAPTURE_SKEW))
        errors.append(h - k / (1 + CAPTURE_SKEW) - 2.35)
    print(f"clicks in the last 15 s: {len(last)}; errors (ms): "
          + " ".join(f"{1000 * e:+.2f}" for e in errors))
    if len(last) < 14 or any(abs(e) > args.tolerance for e in errors):
        print("FAIL: the delay is not back at 2.35 s, or clicks are missing")
        ok = False
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
