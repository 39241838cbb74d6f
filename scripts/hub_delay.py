#!/usr/bin/env python3
"""Measures the delay a listener hears between the radio and the tv.

    hub_delay.py --expect SECONDS --tolerance SECONDS [options]

Runs inside scripts/pulse_stack.sh or scripts/pipewire_stack.sh. One parec
stream records hub.monitor (4 channels: radio on 1-2, tv on 3-4) from before
the first click; a click track is played into "radio"; every click's onset is
found on both halves of the same recording with the same rule, so the gap is
the heard delay to the sample, whatever the recorder's own latency.

Prints every click's delay, the mean and the spread. Exit status 0 when every
click came out once on each side and every delay lies within expect ± tolerance;
1 when a gate fails; 2 on bad usage or when the recording cannot start.
"""
import argparse
import array
import os
import selectors
import subprocess
import sys
import time

CHANNELS = 4


def click_track(rate, count, period, lead, burst, frequency, level):
    """Stereo s16le: `lead` seconds of silence, then `count` square-wave bursts
    `period` apart. A square wave starts at full level, so its onset is one
    sample on any path that does not filter it."""
    high = int(level * 32767)
    burst_frames = max(1, int(burst * rate))
    half_cycle = rate / (2 * frequency)
    total = int((lead + count * period) * rate)
    samples = array.array("h", bytes(4 * total))
    for n in range(count):
        start = int((lead + n * period) * rate)
        for i in range(burst_frames):
            v = high if int(i / half_cycle) % 2 == 0 else -high
            samples[2 * (start + i)] = v
            samples[2 * (start + i) + 1] = v
    return samples.tobytes()


class OnsetFinder:
    """Finds click onsets in one channel pair of the interleaved recording as it
    grows. An onset is the first frame whose level (the larger of the pair)
    reaches `threshold` after at least `quiet` frames below it."""

    def __init__(self, first_channel, threshold, quiet):
        self.first, self.threshold, self.quiet = first_channel, threshold, quiet
        self.onsets = []
        self.scanned = 0
        self.last_loud = -quiet - 1

    def scan(self, frames, upto):
        a, b = self.first, self.first + 1
        for i in range(self.scanned, upto):
            base = i * CHANNELS
            if max(abs(frames[base + a]), abs(frames[base + b])) >= self.threshold:
                if i - self.last_loud > self.quiet:
                    self.onsets.append(i)
                self.last_loud = i
        self.scanned = upto


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--expect", type=float, required=True, help="expected delay, seconds")
    p.add_argument("--tolerance", type=float, required=True, help="allowed error, seconds")
    p.add_argument("--clicks", type=int, default=10)
    p.add_argument("--period", type=float, default=1.0, help="seconds between clicks")
    p.add_argument("--lead", type=float, default=0.5, help="silence before the first click")
    p.add_argument("--burst", type=float, default=0.005, help="click length, seconds")
    p.add_argument("--rate", type=int, default=44100)
    p.add_argument("--threshold", type=int, default=8000, help="onset level, of 32767")
    p.add_argument("--source", default=os.environ.get("QV_HUB_SOURCE", "hub.monitor"))
    p.add_argument("--sink", default="radio", help="where the clicks are played")
    p.add_argument("--external", action="store_true",
                   help="another program plays the clicks into the radio after the go file")
    p.add_argument("--recorder-latency-msec", type=int, default=20)
    p.add_argument("--go-file", help="play the clicks only once this file exists")
    p.add_argument("--ready-file", help="created once the recording runs")
    p.add_argument("--wait", type=float, default=60.0,
                   help="how long to wait for the go file and for the first data")
    p.add_argument("--keep", help="save the 4-channel recording here (raw s16le)")
    return p.parse_args()


def wait_for_file(path, seconds):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def main():
    args = parse_args()
    rate = args.rate
    recorder = subprocess.Popen(
        ["parec", "--raw", f"--device={args.source}", "--format=s16le", f"--rate={rate}",
         f"--channels={CHANNELS}", "--channel-map=aux0,aux1,aux2,aux3",
         f"--latency-msec={args.recorder_latency_msec}"],
        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    procs = [recorder]
    try:
        return measure(args, rate, procs)
    finally:
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.terminate()
                proc.wait()


def measure(args, rate, procs):
    recorder = procs[0]
    os.set_blocking(recorder.stdout.fileno(), False)
    selector = selectors.DefaultSelector()
    selector.register(recorder.stdout, selectors.EVENT_READ)
    data = bytearray()
    frame_bytes = 2 * CHANNELS
    quiet = int(args.period * rate / 2)
    radio = OnsetFinder(0, args.threshold, quiet)
    tv = OnsetFinder(2, args.threshold, quiet)

    def read(timeout):
        for key, _ in selector.select(timeout=timeout):
            chunk = key.fileobj.read()
            if not chunk:
                raise SystemExit("hub_delay: the recorder stopped")
            data.extend(chunk)
        whole = len(data) // frame_bytes
        frames = memoryview(data)[: whole * frame_bytes].cast("h")
        radio.scan(frames, whole)
        tv.scan(frames, whole)
        frames.release()

    deadline = time.monotonic() + args.wait
    while not data:
        if time.monotonic() > deadline or recorder.poll() is not None:
            print(f"hub_delay: no data from {args.source}", file=sys.stderr)
            return 2
        read(0.1)
    if args.ready_file:
        open(args.ready_file, "w").close()
    if args.go_file:
        while not os.path.exists(args.go_file):
            if time.monotonic() > deadline:
                print(f"hub_delay: {args.go_file} did not appear", file=sys.stderr)
                return 2
            read(0.05)
    if radio.onsets or tv.onsets:
        print("FAIL: clicks heard before any were played")
        return 1

    player = None
    if not args.external:
        track = click_track(rate, args.clicks, args.period, args.lead, args.burst, 1000, 0.9)
        player = subprocess.Popen(
            ["pacat", "--playback", "--raw", f"--device={args.sink}", "--format=s16le",
             f"--rate={rate}", "--channels=2"], stdin=subprocess.PIPE)
        procs.append(player)
        player.stdin.write(track)
        player.stdin.close()

    # Recorded time, not wall time, decides when the last click is overdue; the
    # wall-clock limit only guards against a recording that stalls.
    track_seconds = args.lead + args.clicks * args.period
    overdue = args.expect + args.tolerance + min(args.period / 2, 1.0)
    wall_limit = time.monotonic() + track_seconds + overdue + args.wait
    while time.monotonic() < wall_limit:
        read(0.1)
        recorded = len(data) // frame_bytes
        if len(radio.onsets) >= args.clicks:
            last = radio.onsets[args.clicks - 1]
            if recorded - last > overdue * rate:
                break
            # Everything is in: listen a little longer for doubled clicks.
            if len(tv.onsets) >= args.clicks and recorded - tv.onsets[-1] > quiet:
                break
    if player:
        player.wait()

    if args.keep:
        with open(args.keep, "wb") as f:
            f.write(data)
    return report(args, rate, radio.onsets, tv.onsets)


def report(args, rate, radio, tv):
    ok = True
    print(f"clicks: radio {len(radio)}, tv {len(tv)} (expected {args.clicks} each)")
    if len(radio) != args.clicks or len(tv) != args.clicks:
        print(f"FAIL: expected {args.clicks} clicks on each side, each heard once")
        ok = False
    delays = []
    for n, (r, t) in enumerate(zip(radio, tv), start=1):
        d = t - r
        delays.append(d)
        print(f"click {n:2}: radio at frame {r}, tv at frame {t}: "
              f"{d} frames = {1000 * d / rate:.3f} ms "
              f"({1000 * (d / rate - args.expect):+.3f} ms off)")
    if delays:
        mean = sum(delays) / len(delays) / rate
        spread = (max(delays) - min(delays)) / rate
        print(f"heard delay: mean {mean * 1000:.3f} ms ({(mean - args.expect) * 1000:+.3f} ms off), "
              f"spread {spread * 1000:.3f} ms, min {min(delays) / rate * 1000:.3f}, "
              f"max {max(delays) / rate * 1000:.3f} for {args.expect * 1000:.3f} "
              f"± {args.tolerance * 1000:.3f} ms")
        bad = [d for d in delays if abs(d / rate - args.expect) > args.tolerance]
        if bad:
            print(f"FAIL: {len(bad)} clicks outside {args.expect:.3f} s ± "
                  f"{args.tolerance * 1000:.1f} ms")
            ok = False
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
