#!/usr/bin/env python3
"""How long after a display freezes its broker says it is offline.

Starts a mosquitto of its own on a free loopback port and, for each round, a
display (the real program, SDL's dummy video driver, on a pseudo-terminal)
fed status frames whose program number changes every 100 ms, so that it
publishes its state twice a second. Once its state flows, the display is
frozen (SIGSTOP, as a hung program or a machine that lost its network), and
a subscriber times the retained "online 0" of the last will: from the
freeze, and from the last message of the display the subscriber had.

    scripts/mqtt-last-will-time.py [--program build/m74clcd] [--rounds 9]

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

PREFIX = "m74clcd/will"
DATA1_BYTES, DATA3_BYTES = 52, 89
PROGRAM_AT = DATA1_BYTES + 37   # DATA3.PROGRAM in a "U" frame's data
FRAME_EVERY = 0.1
WARM_UP = 3.0                   # seconds of flowing state before the freeze
WILL_WAIT = 60.0


def frame(program):
    data = bytearray(DATA1_BYTES + DATA3_BYTES)
    data[PROGRAM_AT] = program
    head = bytes([0xAA, ord("U"), len(data)]) + bytes(data)
    return head + bytes([(-sum(head)) & 0xFF])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class Lines:
    """A child's standard output, line by line, each timed as it arrives."""

    def __init__(self, proc):
        self.fd = proc.stdout.fileno()
        os.set_blocking(self.fd, False)
        self.buffer = b""

    def read(self, timeout):
        got = []
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            now = time.monotonic()
            try:
                self.buffer += os.read(self.fd, 65536)
            except BlockingIOError:
                pass
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                got.append((now, line.decode(errors="replace")))
        return got


def round_once(program, port, folder):
    master, slave = pty.openpty()
    os.set_blocking(master, False)
    env = dict(os.environ, M74CLCD_COM1=os.ttyname(slave), SDL_VIDEODRIVER="dummy",
               M74CLCD_MQTT=f"127.0.0.1:{port}", M74CLCD_MQTT_TOPIC=PREFIX)
    display = subprocess.Popen([program], env=env, cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(slave)
    sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-v", "-t", PREFIX + "/#"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    lines = Lines(sub)
    try:
        program_no, last_heard, flowing_since = 0, None, None
        frozen = None
        deadline = time.monotonic() + WARM_UP + 30 + WILL_WAIT
        while time.monotonic() < deadline:
            if frozen is None:
                program_no = (program_no + 1) % 256
                try:
                    os.write(master, frame(program_no))
                except (BlockingIOError, OSError):
                    pass
                try:
                    os.read(master, 4096)   # the panel reports
                except (BlockingIOError, OSError):
                    pass
            for at, line in lines.read(FRAME_EVERY):
                if line.startswith(PREFIX + "/state "):
                    last_heard = at
                    flowing_since = flowing_since or at
                if frozen is not None and line == PREFIX + "/online 0":
                    return at - frozen, at - last_heard
            if frozen is None and flowing_since and time.monotonic() - flowing_since > WARM_UP:
                display.send_signal(signal.SIGSTOP)
                frozen = time.monotonic()
        return None
    finally:
        display.kill()
        display.wait()
        sub.kill()
        sub.wait()
        os.close(master)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", default="build/m74clcd")
    ap.add_argument("--rounds", type=int, default=9)
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    folder = tempfile.mkdtemp(prefix="m74will.", dir=os.environ.get("TMPDIR", "/tmp"))
    broker = None
    try:
        port = free_port()
        conf = os.path.join(folder, "mosquitto.conf")
        with open(conf, "w") as f:
            f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
        broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", conf], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not listening(port):
            if time.monotonic() > deadline:
                sys.exit("mosquitto did not come up")
            time.sleep(0.02)
        after_freeze, after_heard = [], []
        for i in range(args.rounds):
            got = round_once(program, port, folder)
            if got is None:
                print(f"round {i + 1}: no last will within {WILL_WAIT:g} s")
                continue
            after_freeze.append(got[0])
            after_heard.append(got[1])
            print(f"round {i + 1}: the will {got[0]:.2f} s after the freeze, "
                  f"{got[1]:.2f} s after the last state")
        for name, v in (("after the freeze", after_freeze), ("after the last state", after_heard)):
            if v:
                print(f"{name}: {min(v):.2f} to {max(v):.2f} s, median {statistics.median(v):.2f} s "
                      f"over {len(v)} freezes")
    finally:
        if broker:
            broker.kill()
            broker.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
