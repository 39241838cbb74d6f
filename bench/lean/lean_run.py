#!/usr/bin/env python3
"""What the delay costs at rest, against the sound server's own loopback.

Runs inside a private sound server (bench/lean/compare.sh starts one): the
program headless (a sink monitor in, another sink out) and then the server's
loopback with the same delay (pw-loopback on PipeWire, module-loopback on
PulseAudio), each for the same time once its delay is under way, and prints
for both, read from /proc:

  process CPU      utime + stime of the process, % of one core
  server CPU       the same for the server's processes (pipewire +
                   pipewire-pulse, or pulseaudio), and what it takes idle
  context sw./s    voluntary + involuntary switches of all its threads
  wake-ups/s       voluntary switches (each one a sleep that ended in a wake-up)
  threads, RSS

and each figure as a ratio against the peer. --threads lists the program's
wake-ups per thread (where they come from). --window also measures the window
open and idle (QT_QPA_PLATFORM=offscreen, not recording).
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")
MODULE_LOOPBACK_LONGEST = 30.0


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def ticks(pid):
    stat = read(f"/proc/{pid}/stat")
    if not stat:
        return 0
    fields = stat[stat.rfind(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def threads(pid):
    """{tid: (name, voluntary, involuntary)} of every thread of pid."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        status = read(f"/proc/{pid}/task/{tid}/status")
        values = {}
        for line in status.splitlines():
            key, _, value = line.partition(":")
            values[key] = value.strip()
        if values:
            out[tid] = (values.get("Name", "?"), int(values.get("voluntary_ctxt_switches", 0)),
                        int(values.get("nonvoluntary_ctxt_switches", 0)))
    return out


def rss_kb(pid):
    for line in read(f"/proc/{pid}/status").splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


class Window:
    """The counters of some processes over a span of time."""

    def __init__(self, pids):
        self.pids = [p for p in pids if p]
        self.start = time.monotonic()
        self.ticks = {p: ticks(p) for p in self.pids}
        self.threads = {p: threads(p) for p in self.pids}

    def end(self):
        seconds = time.monotonic() - self.start
        cpu = sum(ticks(p) - self.ticks[p] for p in self.pids) / CLK_TCK / seconds * 100
        voluntary = involuntary = 0
        per_thread = []
        count = 0
        for p in self.pids:
            now = threads(p)
            count += len(now)
            for tid, (name, vol, invol) in now.items():
                _, vol0, invol0 = self.threads[p].get(tid, (name, 0, 0))
                voluntary += vol - vol0
                involuntary += invol - invol0
                per_thread.append((name, tid, (vol - vol0) / seconds, (invol - invol0) / seconds))
        return {
            "seconds": seconds,
            "cpu": cpu,
            "switches": (voluntary + involuntary) / seconds,
            "wakeups": voluntary / seconds,
            "threads": count,
            "rss": sum(rss_kb(p) for p in self.pids) / 1024.0,
            "per_thread": sorted(per_thread, key=lambda t: -t[2]),
        }


def server_pids(kind):
    pulse = int(os.environ["QV_PULSE_PID"])
    if kind == "pulseaudio":
        return [pulse]
    # pipewire itself: the one whose runtime folder is this stack's.
    runtime = os.environ["XDG_RUNTIME_DIR"]
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or read(f"/proc/{entry}/comm").strip() != "pipewire":
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if f"XDG_RUNTIME_DIR={runtime}".encode() in environ:
            found.append(int(entry))
    return found + [pulse]


def wait_line(path, text, seconds, process):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if text in read(path).splitlines():
            return True
        if process is not None and process.poll() is not None:
            return False
        time.sleep(0.2)
    return False


def stop(process):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def measure(pid, servers, seconds):
    own = Window([pid]) if pid else None
    server = Window(servers)
    time.sleep(seconds)
    return (own.end() if own else None), server.end()


def run_program(args, servers, work):
    out, err = os.path.join(work, "out"), os.path.join(work, "err")
    command = [args.program, "--headless", "--delay", str(args.delay), "--capture-device",
               "radio.monitor", "--playback-device", "tv", "--settings",
               os.path.join(work, "settings.ini")]
    with open(out, "w") as o, open(err, "w") as e:
        process = subprocess.Popen(command, stdout=o, stderr=e, stdin=subprocess.PIPE)
    try:
        if not wait_line(out, "playing", args.delay + 60, process):
            sys.exit(f"lean_run: the program did not start playing:\n{read(err)}")
        time.sleep(args.settle)
        return measure(process.pid, servers, args.seconds)
    finally:
        stop(process)


def run_peer(args, kind, servers):
    if kind == "pipewire":
        process = subprocess.Popen(
            ["pw-loopback", "-d", str(args.delay), "-C", "radio", "--capture-props",
             "stream.capture.sink=true", "-P", "tv"], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            time.sleep(args.delay + args.settle)
            if process.poll() is not None:
                sys.exit("lean_run: pw-loopback ended early")
            return measure(process.pid, servers, args.seconds)
        finally:
            stop(process)
    # module-loopback takes at most 30 s.
    module = subprocess.run(
        ["pactl", "load-module", "module-loopback", "source=radio.monitor", "sink=tv",
         f"latency_msec={int(min(args.delay, MODULE_LOOPBACK_LONGEST) * 1000)}"],
        capture_output=True, text=True)
    if module.returncode != 0:
        sys.exit(f"lean_run: module-loopback did not load: {module.stderr.strip()}")
    try:
        time.sleep(args.delay + args.settle)
        return measure(None, servers, args.seconds)
    finally:
        subprocess.run(["pactl", "unload-module", module.stdout.strip()], check=False)


def run_window(args, work):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen([args.program, "--settings", os.path.join(work, "window.ini")],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(args.settle + 3)  # shown and settled
        if process.poll() is not None:
            sys.exit("lean_run: the window program ended early")
        own, _ = measure(process.pid, [], args.seconds)
        return own
    finally:
        stop(process)


def ratio(a, b):
    if a is None or b is None:
        return "-"
    if b == 0:
        return "-" if a == 0 else "inf"
    return f"{a / b:.2f}"


def show(value, digits):
    return "-" if value is None else f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--delay", type=float, default=60.0)
    parser.add_argument("--seconds", type=float, default=60.0, help="measured per run")
    parser.add_argument("--settle", type=float, default=2.0, help="after the delay is under way")
    parser.add_argument("--idle", type=float, default=10.0, help="server measured alone")
    parser.add_argument("--threads", action="store_true", help="wake-ups per thread")
    parser.add_argument("--window", action="store_true", help="the window open and idle too")
    parser.add_argument("--no-peer", action="store_true", help="only the program")
    args = parser.parse_args()

    kind = "pipewire" if os.environ.get("QV_PIPEWIRE_STACK") else "pulseaudio"
    servers = server_pids(kind)
    with tempfile.TemporaryDirectory() as work:
        idle = measure(None, servers, args.idle)[1] if args.idle > 0 else None
        program, program_server = run_program(args, servers, work)
        peer, peer_server = (None, None) if args.no_peer else run_peer(args, kind, servers)
        window = run_window(args, work) if args.window else None

    peer_name = "pw-loopback" if kind == "pipewire" else "module-loopback"
    if kind == "pulseaudio" and args.delay > MODULE_LOOPBACK_LONGEST and not args.no_peer:
        peer_name += f" ({MODULE_LOOPBACK_LONGEST:g} s)"
    server_name = "pipewire + pipewire-pulse" if kind == "pipewire" else "pulseaudio"
    print(f"\n== {kind}: {server_name}, 44100 Hz stereo, delay {args.delay:g} s, "
          f"{args.seconds:g} s measured each ==")
    print(f"{'':24}{'program':>12}{peer_name:>24}{'ratio':>8}")
    rows = [
        ("process CPU, % core", "cpu", 3, program, peer),
        ("server CPU, % core", "cpu", 3, program_server, peer_server),
        ("context switches/s", "switches", 1, program, peer),
        ("wake-ups/s", "wakeups", 1, program, peer),
        ("threads", "threads", 0, program, peer),
        ("RSS, MB", "rss", 1, program, peer),
    ]
    for label, key, digits, a, b in rows:
        va = a[key] if a else None
        vb = b[key] if b else None
        print(f"{label:24}{show(va, digits):>12}{show(vb, digits):>24}{ratio(va, vb):>8}")
    if idle:
        print(f"server CPU alone (no client): {idle['cpu']:.3f} % core, "
              f"{idle['wakeups']:.1f} wake-ups/s")
    if window:
        print(f"window open and idle (offscreen, not recording): {window['cpu']:.3f} % core, "
              f"{window['wakeups']:.1f} wake-ups/s, {window['threads']} threads, "
              f"RSS {window['rss']:.1f} MB")
    if args.threads:
        for title, data in (("program", program), ("window", window)):
            if data is None:
                continue
            print(f"{title}: wake-ups/s (involuntary/s) per thread")
            for name, tid, vol, invol in data["per_thread"]:
                if vol >= 0.05 or invol >= 0.05:
                    print(f"  {name:16}{tid:>8}{vol:9.1f}{invol:9.1f}")


if __name__ == "__main__":
    main()
