#!/usr/bin/env python3
"""Checks what the program reported and saved in an end-to-end run.

    check_run.py WORKDIR [MAX_UNDERRUNS]

WORKDIR holds the program's output (program.out) and its saved recording
(capture.wav), which must hold the ten clicks played into the radio.
MAX_UNDERRUNS (default 0): playback underruns let pass, for a delay whose
queues are known to run that close.
"""
import re
import struct
import sys
import wave

CLICK_LEVEL = 8000
CLICK_GAP_SECONDS = 0.5


def clicks(path):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        frames = w.readframes(w.getnframes())
    if width != 2:
        raise SystemExit(f"{path}: expected 16-bit samples, got {width * 8}")
    values = struct.unpack("<%dh" % (len(frames) // 2), frames)[::channels]
    found, last = [], -1e9
    for i, v in enumerate(values):
        if abs(v) >= CLICK_LEVEL and i / rate - last > CLICK_GAP_SECONDS:
            found.append(i / rate)
            last = i / rate
    return rate, len(values), found


def main():
    work = sys.argv[1]
    max_underruns = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    ok = True
    with open(f"{work}/program.out") as f:
        report = f.read()
    # Every over- or underrun at a sound card is a gap the listener hears.
    for clean in ("recording: 0 overruns at the sound card",
                  "heard delay: smallest"):
        if clean not in report:
            print(f"FAIL: expected \"{clean}\" in the program's report")
            ok = False
    playback = re.search(r"^playback: (\d+) underruns at the sound card, 0 bytes dropped at its input$",
                         report, re.M)
    if not playback or int(playback.group(1)) > max_underruns:
        print(f"FAIL: expected \"playback: N underruns at the sound card, 0 bytes dropped at its "
              f"input\" with N at most {max_underruns} in the program's report")
        ok = False
    rate, frames, found = clicks(f"{work}/capture.wav")
    print(f"saved WAV: {frames / rate:.2f} s at {rate} Hz with {len(found)} clicks")
    if len(found) != 10:
        print("FAIL: the saved WAV must hold the 10 clicks")
        ok = False
    sys.exit(0 if ok else 1)


main()
