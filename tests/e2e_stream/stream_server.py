#!/usr/bin/env python3
"""A small Icecast-like server on 127.0.0.1 for the Internet-stream tests.

    stream_server.py --work DIR [options]

Makes a click track with ffmpeg (silence, then clicks), encodes it to MP3 and
serves it live:
  /stream.mp3   the MP3 frames, each sent once its audio is "live" (ICY
                metadata with the --title when the client asks for it)
  /live.m3u8    the same as a live HLS playlist of --segment second MP3 segments
  /seg-N.mp3    those segments
  /page.html    a web page (text/html)
  /stall        never answers
  anything else 404 Not Found
Writes the port it listens on to DIR/port once it serves.

Pacing: with --sink SINK the decoded track is played into that sink of the
sound server (pacat) and each MP3 frame is sent as soon as the sink's monitor
(parec) has given its last sample: the sending follows the sink's sample
clock, which is the clock the hub measures on. Without --sink the frames follow
the wall clock. The track plays once; --loop plays it again and again.
"""
import argparse
import array
import os
import socket
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FRAME = 1152  # samples per MP3 frame (MPEG-1 layer III)
MARKER_AT = 0.1
MARKER_LEVEL = 3000
MARKER_FOUND = 1000


def click_track(rate, lead, count, period, tail, burst=0.005, frequency=1000, level=0.9):
    high = int(level * 32767)
    burst_frames = max(1, int(burst * rate))
    half_cycle = rate / (2 * frequency)
    total = int((lead + count * period + tail) * rate)
    samples = array.array("h", bytes(4 * total))
    # A quiet marker near the start (well below a click) lets the pacing find
    # where the track begins in the sink's monitor.
    marker = int(MARKER_AT * rate)
    for i in range(int(0.05 * rate)):
        v = MARKER_LEVEL if int(i / half_cycle) % 2 == 0 else -MARKER_LEVEL
        samples[2 * (marker + i)] = v
        samples[2 * (marker + i) + 1] = v
    for n in range(count):
        start = int((lead + n * period) * rate)
        for i in range(burst_frames):
            v = high if int(i / half_cycle) % 2 == 0 else -high
            samples[2 * (start + i)] = v
            samples[2 * (start + i) + 1] = v
    return samples.tobytes()


def mp3_frames(data):
    """Splits an MP3 file (no ID3, no Xing header) into its frames."""
    bitrates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    rates = [44100, 48000, 32000]
    frames, at = [], 0
    while at + 4 <= len(data):
        h = data[at:at + 4]
        if h[0] != 0xFF or (h[1] & 0xE0) != 0xE0:
            raise SystemExit(f"stream_server: no MP3 frame at byte {at}")
        bitrate = bitrates[h[2] >> 4] * 1000
        rate = rates[(h[2] >> 2) & 3]
        padding = (h[2] >> 1) & 1
        size = 144 * bitrate // rate + padding
        frames.append(data[at:at + size])
        at += size
    return frames


class Stream:
    """The live position: how many frames are out, and a condition to wait on."""

    def __init__(self, frames, loop):
        self.frames, self.loop = frames, loop
        self.live = 0  # frames [0, live) have been made live
        self.cond = threading.Condition()
        self.started = time.monotonic()

    def set_live(self, count):
        with self.cond:
            if count > self.live:
                self.live = count
                self.cond.notify_all()

    def frame(self, n):
        return self.frames[n % len(self.frames)] if self.loop else (
            self.frames[n] if n < len(self.frames) else None)

    def total(self):
        return None if self.loop else len(self.frames)


def pace_by_wall(stream, rate):
    while True:
        count = int((time.monotonic() - stream.started) * rate / FRAME)
        stream.set_live(count)
        if stream.total() is not None and count >= stream.total():
            return
        time.sleep(0.005)


def first_loud(samples, start=0):
    for i in range(start, len(samples)):
        if abs(samples[i]) >= MARKER_FOUND:
            return i
    return None


def pace_by_sink(stream, pcm, rate, sink):
    """Plays the decoded track into `sink`; a frame is live once the sink's
    monitor has given its last sample."""
    marker = first_loud(memoryview(pcm).cast("h")) // 2
    player = subprocess.Popen(
        ["pacat", "--playback", "--raw", f"--device={sink}", "--format=s16le", f"--rate={rate}",
         "--channels=2", "--latency-msec=50"], stdin=subprocess.PIPE)
    recorder = subprocess.Popen(
        ["parec", "--raw", f"--device={sink}.monitor", "--format=s16le", f"--rate={rate}",
         "--channels=2", "--latency-msec=5"], stdout=subprocess.PIPE)

    def feed():
        player.stdin.write(pcm)
        player.stdin.close()

    threading.Thread(target=feed, daemon=True).start()
    # The monitor gives the sink's silence before the track: the marker's
    # first sample there is the track's sample `marker`.
    heard = None
    pending = bytearray()
    fd = recorder.stdout.fileno()
    while True:
        chunk = os.read(fd, 4096)
        if not chunk:
            return
        if heard is None:
            pending += chunk
            whole = len(pending) // 4 * 4
            found = first_loud(memoryview(pending)[:whole].cast("h"))
            if found is None:
                del pending[:whole]
                continue
            heard = len(pending) - found // 2 * 4  # bytes from the marker on
        else:
            heard += len(chunk)
        stream.set_live((marker + heard // 4) // FRAME)
        if stream.total() is not None and (marker + heard // 4) // FRAME >= stream.total():
            recorder.terminate()
            return


def make_handler(stream, args, rate):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *a):
            pass

        def do_GET(self):
            path = self.path.split("?")[0]
            if path == "/stream.mp3":
                return self.send_stream()
            if path == "/live.m3u8":
                return self.send_playlist()
            if path.startswith("/seg-") and path.endswith(".mp3"):
                return self.send_segment(int(path[5:-4]))
            if path == "/stall":  # answers nothing at all
                time.sleep(60)
                return
            if path == "/page.html":
                body = b"<!DOCTYPE html><html><head><title>Radio</title></head>" \
                       b"<body><p>Listen live!</p></body></html>\n"
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            self.send_error(404, "Not Found")

        def send_stream(self):
            metaint = 8192 if self.headers.get("Icy-MetaData") == "1" else 0
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("icy-name", args.station)
            if metaint:
                self.send_header("icy-metaint", str(metaint))
            self.end_headers()
            with stream.cond:
                n = stream.live  # a live stream starts at the present
            sent_since_meta = 0
            meta_sent = False
            try:
                while True:
                    with stream.cond:
                        while stream.live <= n:
                            stream.cond.wait(1.0)
                        upto = stream.live
                    out = bytearray()
                    while n < upto:
                        frame = stream.frame(n)
                        if frame is None:
                            self.flush_out(out)
                            return
                        out += frame
                        n += 1
                    if not metaint:
                        self.wfile.write(out)
                        continue
                    # Metadata blocks every `metaint` bytes of audio.
                    at = 0
                    while at < len(out):
                        take = min(metaint - sent_since_meta, len(out) - at)
                        self.wfile.write(out[at:at + take])
                        at += take
                        sent_since_meta += take
                        if sent_since_meta == metaint:
                            sent_since_meta = 0
                            text = b"" if meta_sent else \
                                f"StreamTitle='{args.title}';".encode()
                            meta_sent = True
                            blocks = (len(text) + 15) // 16
                            self.wfile.write(bytes([blocks]) + text.ljust(16 * blocks, b"\0"))
                    self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                return

        def flush_out(self, out):
            if out:
                self.wfile.write(out)

        def frames_per_segment(self):
            return max(1, int(args.segment * rate / FRAME))

        def send_playlist(self):
            per = self.frames_per_segment()
            with stream.cond:
                done = stream.live // per  # segments complete by now
            first = max(0, done - 3)
            lines = ["#EXTM3U", "#EXT-X-VERSION:3",
                     f"#EXT-X-TARGETDURATION:{int(args.segment + 0.999)}",
                     f"#EXT-X-MEDIA-SEQUENCE:{first}"]
            for k in range(first, done):
                lines += [f"#EXTINF:{per * FRAME / rate:.3f},", f"seg-{k}.mp3"]
            body = ("\n".join(lines) + "\n").encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/vnd.apple.mpegurl")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def send_segment(self, k):
            per = self.frames_per_segment()
            with stream.cond:
                done = stream.live // per
            if k >= done:
                return self.send_error(404, "Not Found")
            body = b"".join(f for f in (stream.frame(n) for n in range(k * per, (k + 1) * per))
                            if f is not None)
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    return Handler


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--work", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--rate", type=int, default=44100)
    p.add_argument("--lead", type=float, default=8.0, help="silence before the first click")
    p.add_argument("--clicks", type=int, default=10)
    p.add_argument("--period", type=float, default=1.0)
    p.add_argument("--tail", type=float, default=5.0)
    p.add_argument("--loop", action="store_true")
    p.add_argument("--sink", help="play the track into this sink and pace by its monitor")
    p.add_argument("--segment", type=float, default=2.0, help="HLS segment length, seconds")
    p.add_argument("--title", default="Test Artist - Click Song")
    p.add_argument("--station", default="Test Radio")
    args = p.parse_args()
    rate = args.rate

    wav = os.path.join(args.work, "track.raw")
    mp3 = os.path.join(args.work, "track.mp3")
    if not os.path.exists(mp3):
        with open(wav, "wb") as f:
            f.write(click_track(rate, args.lead, args.clicks, args.period, args.tail))
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", str(rate), "-ac", "2",
                        "-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0",
                        "-id3v2_version", "0", "-f", "mp3", mp3], check=True)
    with open(mp3, "rb") as f:
        frames = mp3_frames(f.read())
    stream = Stream(frames, args.loop)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(stream, args, rate))
    server.daemon_threads = True
    if args.sink:
        # What a listener's decoder makes of the MP3, sample for sample.
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", mp3, "-f", "s16le", "-ar", str(rate),
                              "-ac", "2", "-"], check=True, capture_output=True).stdout
        pacer = threading.Thread(target=pace_by_sink, args=(stream, pcm, rate, args.sink),
                                 daemon=True)
    else:
        pacer = threading.Thread(target=pace_by_wall, args=(stream, rate), daemon=True)
    stream.started = time.monotonic()
    pacer.start()
    port_file = os.path.join(args.work, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
