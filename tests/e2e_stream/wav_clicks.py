"""The clicks in a saved recording (its left channel), for the stream checks."""
import array
import wave

CLICK_LEVEL = 8000


def clicks(path):
    """Returns (rate, frames, click starts in frames, gaps between them in s).

    A click starts at a sample at CLICK_LEVEL or above after half a second
    below it."""
    with wave.open(path) as w:
        rate = w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    left = data[::2]
    found, last = [], -10 * rate
    for i, v in enumerate(left):
        if abs(v) >= CLICK_LEVEL:
            if i - last > rate // 2:
                found.append(i)
            last = i
    gaps = [(b - a) / rate for a, b in zip(found, found[1:])]
    return rate, len(left), found, gaps
