#!/usr/bin/env python3
"""How far apart displays come back after their broker restarts.

Starts a mosquitto of its own on a free loopback port and N displays (the
real program, SDL's dummy video driver, each on a pseudo-terminal of its own
with a topic prefix of its own), waits until all are connected, stops the
broker for DOWN seconds and starts it again on the same port. Each display's
"connected" line is timed as it arrives on its standard error. Prints when
the first, the median and the last display were back after the broker, and
the spread between the first and the last.

    scripts/mqtt-reconnect-spread.py [--program build/m74clcd] [--displays 100] [--down 10]

Everything lives in a folder of its own under $TMPDIR, removed at the end.
"""
import argparse
import os
import pty
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

CONNECTED = b": connected"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def start_broker(folder, port):
    conf = os.path.join(folder, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\nmax_connections -1\n")
    log = open(os.path.join(folder, "mosquitto.log"), "ab")
    broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", conf], stdout=log, stderr=log)
    deadline = time.monotonic() + 10
    while not listening(port):
        if time.monotonic() > deadline:
            sys.exit("mosquitto did not come up")
        time.sleep(0.02)
    return broker


class Display:
    def __init__(self, program, port, index, folder):
        self.master, slave = pty.openpty()
        env = dict(os.environ, M74CLCD_COM1=os.ttyname(slave), SDL_VIDEODRIVER="dummy",
                   M74CLCD_MQTT=f"127.0.0.1:{port}", M74CLCD_MQTT_TOPIC=f"m74clcd/spread/{index:03d}")
        self.proc = subprocess.Popen([program], env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(slave)
        self.err = self.proc.stderr.fileno()
        os.set_blocking(self.err, False)
        os.set_blocking(self.master, False)
        self.buffer = b""
        self.connected = []   # monotonic times of "connected"

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        os.close(self.master)


def pump(displays, seconds):
    """Reads what the displays say and send for `seconds`, timing "connected"."""
    by_fd = {d.err: d for d in displays}
    masters = {d.master for d in displays}
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        ready, _, _ = select.select(list(by_fd) + list(masters), [], [], min(left, 0.2))
        now = time.monotonic()
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                data = b""
            if fd in masters:
                continue   # the panel reports, read so that the line never fills
            d = by_fd[fd]
            d.buffer += data
            while b"\n" in d.buffer:
                line, d.buffer = d.buffer.split(b"\n", 1)
                if line.endswith(CONNECTED):
                    d.connected.append(now)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", default="build/m74clcd")
    ap.add_argument("--displays", type=int, default=100)
    ap.add_argument("--down", type=float, default=10.0, help="seconds the broker is away")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    folder = tempfile.mkdtemp(prefix="m74spread.", dir=os.environ.get("TMPDIR", "/tmp"))
    broker, displays = None, []
    try:
        port = free_port()
        broker = start_broker(folder, port)
        displays = [Display(program, port, i, folder) for i in range(args.displays)]
        deadline = time.monotonic() + 30
        while sum(1 for d in displays if d.connected) < len(displays) and time.monotonic() < deadline:
            pump(displays, 0.5)
        up = sum(1 for d in displays if d.connected)
        if up < len(displays):
            sys.exit(f"only {up} of {len(displays)} displays connected")
        broker.send_signal(signal.SIGTERM)
        broker.wait()
        pump(displays, args.down)
        broker = start_broker(folder, port)
        back_at = time.monotonic()
        deadline = back_at + 60
        while sum(1 for d in displays if len(d.connected) > 1) < len(displays) and time.monotonic() < deadline:
            pump(displays, 0.5)
        back = sorted(d.connected[1] - back_at for d in displays if len(d.connected) > 1)
        print(f"{len(back)} of {len(displays)} displays back after a broker away for {args.down:g} s")
        if back:
            q = statistics.quantiles(back, n=10) if len(back) > 1 else [back[0]] * 9
            print(f"after the broker: first {back[0]:.3f} s, tenth percentile {q[0]:.3f} s, "
                  f"median {statistics.median(back):.3f} s, ninetieth {q[8]:.3f} s, last {back[-1]:.3f} s")
            print(f"spread first to last: {back[-1] - back[0]:.3f} s")
    finally:
        for d in displays:
            d.stop()
        if broker and broker.poll() is None:
            broker.kill()
            broker.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
