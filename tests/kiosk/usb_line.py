"""The controller's line on a USB-serial adapter in the kiosk machine.

The controller is on qemu's emulated FTDI adapter (usb-serial on an xHCI
controller), played by the test itself: 20 frames a second that hold the
bytes a cooked terminal acts on, and every byte that comes back kept. The
machine boots without the adapter, and the service, started again with its
line named by the adapter's /dev/serial/by-id link, finds it when it is
plugged in (QMP device_add). Checked: the first report within a few seconds,
the udev rule's latency timer (from sysfs), replugs (device_del, device_add)
with the first report after each one, a key held through a replug reported
when the line is back, the latency timer again; from each open's first
report on, nothing but whole panel reports in order reaches the controller,
at the first open after boot too, and before it at most the kernel's echo
of a frame that came in the instant before raw mode (counted and logged);
and a switch moved and qemu killed (a power cut) comes back at the new
position on the next boot. The adapter's driver, ftdi_sio, is loaded by
udev from the disk when the adapter comes.

On the arm64 board (its xHCI, its own kernel and an initramfs that holds
only the disk's drivers) the same checks run with 3 replugs and no power
cut: the board is emulated about three times slower.
"""
import fcntl
import os
import select
import socket
import struct
import threading
import time

import kiosk_test
from kiosk_test import BOOT_TIMEOUT, MACHINES, Failure, boot, end_machine, log, wait_for

FIRST_REPORT_S = 5      # after the adapter appears: the display reopens once a second
SETTLE_S = 2            # the display saves the switch this long after the last move
FRAME_EVERY_S = 0.05
SIOCOUTQ = 0x5411       # bytes sent that the other end has not read yet (TIOCOUTQ)
SERIAL = "M74LINE"
BY_ID = f"/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_{SERIAL}-if00-port0"
# The second serial port stays, unconnected, so that the shell keeps ttyS2.
XHCI = ["-serial", "null", "-device", "qemu-xhci,id=xhci"]
# By the machine: the devices in place of the controller's serial port (the
# arm64 board has its xHCI, id xhci, already; its shell is on a virtio
# console), how many replugs, and whether a power cut is tried (a second
# boot). The emulated arm64 board is about three times slower: a few replugs
# there.
PLANS = {"amd64": {"devices": XHCI, "replugs": 20, "power_cut": True},
         "arm64": {"devices": [], "replugs": 3, "power_cut": False}}
ADAPTER = {"driver": "usb-serial", "chardev": "line", "id": "adapter", "bus": "xhci.0", "serial": SERIAL}
ADAPTER_AT_BOOT = ["-device", ",".join([ADAPTER["driver"]] + [f"{k}={v}" for k, v in ADAPTER.items()
                                                                 if k != "driver"])]
# Frame bytes a cooked terminal would act on: ^C, LF, CR, XON, XOFF, ^Z, DEL.
COOKING = bytes([0x03, 0x0A, 0x0D, 0x11, 0x13, 0x1A, 0x7F, 0x00])
ECHO_MAX = 64           # bytes: the cooked echo of a frame or two


def frame(data):
    """0xAA, "Z", the length, the data and the byte that makes the sum 0."""
    head = bytes([0xAA, ord("Z"), len(data)]) + data
    return head + bytes([-sum(head) & 0xFF])


def split_echo(got):
    """What came before the first full report of an open, and the rest. The
    kernel echoes from the instant a port that was never opened is open
    until the display's raw mode takes hold, a moment no program can close:
    a frame arriving then comes back as its cooked echo (^C, CR LF ...)."""
    first = got.find(b"\x0f")
    return (bytes(got), b"") if first < 0 else (bytes(got[:first]), bytes(got[first:]))


def check_open(got, what):
    """The bytes of one open: at most an echo before the first report (never
    a report's first byte, so nothing the display sent), then whole reports
    only. The length of the echo."""
    echo, rest = split_echo(got)
    if len(echo) > ECHO_MAX or any(b in (0x0F, 0x6C, 0x4C) for b in echo):
        raise Failure(f"{what}: before the first report: {echo[:32].hex(' ')}")
    stray = not_reports(rest)
    if stray:
        raise Failure(f"{what}: the controller received what is no report: {stray}")
    return len(echo)


def not_reports(got):
    """'' when `got` is whole panel reports only, else where it is not."""
    for i in range(0, len(got), 2):
        a, b = got[i], got[i + 1] if i + 1 < len(got) else None
        full = a == 0x0F and b is not None and not b & 0x08 and 1 <= b & 7 <= 5
        key = a in (0x6C, 0x4C) and b is not None and b <= 3
        if not (full or key):
            return f"byte {i} of {len(got)}: {got[i:i + 16].hex(' ')}"
    return ""


class LineController:
    """The far end of the adapter, on qemu's chardev socket: sends frames all
    the time and keeps what comes back. qemu attaches the adapter only while
    this end is connected. A frame is sent only once qemu has taken the one
    before (SIOCOUTQ): a real line loses what the adapter cannot take in,
    where a socket or a pty would keep it for the adapter's next open. No
    frames go out while no adapter is plugged in (`plugged`)."""

    def __init__(self, path, plugged=False):
        self.sock = socket.socket(socket.AF_UNIX)
        wait_for("the line's socket", lambda: self._connect(path), 30)
        self.sock.setblocking(False)
        self.got = bytearray()
        self.lock = threading.Lock()
        self.plugged = plugged
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _connect(self, path):
        try:
            self.sock.connect(path)
            return True
        except OSError:
            return False

    def _taken(self):
        return struct.unpack("i", fcntl.ioctl(self.sock, SIOCOUTQ, b"\0" * 4))[0] == 0

    def _run(self):
        data, next_frame = frame(COOKING), 0.0
        while not self.stopping:
            now = time.monotonic()
            if now >= next_frame:
                if self.plugged and self._taken():
                    try:
                        self.sock.send(data)
                    except OSError:
                        pass
                next_frame = now + FRAME_EVERY_S
            if select.select([self.sock], [], [], max(0.0, next_frame - now))[0]:
                try:
                    more = self.sock.recv(4096)
                except OSError:
                    more = b""
                with self.lock:
                    self.got += more

    def size(self):
        with self.lock:
            return len(self.got)

    def since(self, at):
        with self.lock:
            return bytes(self.got[at:])

    def wait(self, at, what, test, timeout):
        """Waits until test(bytes since `at`) holds; those bytes."""
        wait_for(what, lambda: test(self.since(at)), timeout, every=0.02)
        return self.since(at)

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.sock.close()


def pairs(got):
    return [bytes(got[i:i + 2]) for i in range(0, len(got) - 1, 2)]


def has(got, report):
    return bytes(report) in pairs(got)


def key_event(qmp, key, down):
    qmp.run("input-send-event", events=[{"type": "key", "data": {
        "down": down, "key": {"type": "qcode", "data": key}}}])


def latency_timer(shell):
    return shell.run(f"cat /sys/bus/usb-serial/devices/$(basename $(readlink -f {BY_ID}))/latency_timer").strip()


def plug(qmp, ctl):
    """Plugs the adapter in; the time the first report took, and what came."""
    at, started = ctl.size(), time.monotonic()

    def added():
        # qemu lets the chardev go a moment after the device it held.
        try:
            qmp.run("device_add", **ADAPTER)
            return True
        except Failure as e:
            if "in use" not in str(e):
                raise
            return False
    wait_for("the adapter's chardev to be free", added, 10, every=0.02)
    ctl.plugged = True
    got = ctl.wait(at, "the first report after plugging the adapter in",
                   lambda g: len(split_echo(g)[1]) >= 2, FIRST_REPORT_S)
    return time.monotonic() - started, got, at


def unplug(qmp, shell, ctl):
    """Pulls the adapter out and waits for the display to let its port go, as
    it does long before a hand can plug the adapter in again: the adapter
    then comes back under the same port number."""
    ctl.plugged = False
    qmp.run("device_del", id="adapter")
    wait_for("the adapter to go", lambda: not any(
        d.get("name") == "adapter" for d in qmp.run("qom-list", path="/machine/peripheral")), 10, every=0.05)
    wait_for("the display to close the port", lambda: shell.run(
        "ls -l /proc/$(systemctl show -p MainPID --value m74clcd)/fd | grep -c ttyUSB").strip() == "0",
        10, every=0.05)


def replugs(qmp, shell, ctl, starts, count):
    """Replugs while the controller sends; F1 held over one of them. Where
    each open's bytes start go to `starts`."""
    times = []
    for i in range(count):
        held = i == count // 2
        unplug(qmp, shell, ctl)
        if held:
            key_event(qmp, "f1", True)
            time.sleep(0.3)
        took, got, at = plug(qmp, ctl)
        starts.append(at)
        times.append(took)
        if held:
            got = ctl.wait(at, "F1 held over the replug", lambda g: has(split_echo(g)[1], b"\x6c\x00"), 10)
            full = split_echo(got)[1]
            if not full[1] & 0x80:
                raise Failure(f"the full report after the replug does not show F1: {full[:4].hex(' ')}")
            key_event(qmp, "f1", False)
            ctl.wait(at, "F1's release", lambda g: has(split_echo(g)[1], b"\x4c\x00"), 10)
        else:
            # The display has started over: the four key reports follow.
            ctl.wait(at, "the key reports after a replug", lambda g: has(split_echo(g)[1], b"\x4c\x01"), 10)
    return times


def power_cut(qmp, shell, ctl):
    """Moves the switch from 0 to 1 and waits for the display to have saved it."""
    at = ctl.size()
    qmp.key("right")
    ctl.wait(at, "the switch's report", lambda g: has(g, b"\x0f\x02"), 10)
    wait_for("the switch saved", lambda: shell.run(
        "od -An -tu1 /var/lib/m74clcd/M74CLCD.CFG").split() == ["1"], SETTLE_S + 10, every=0.5)


def check_usb_line(cache, work, build, arch="amd64"):
    machine, plan = MACHINES[arch], PLANS[arch]
    started = time.monotonic()
    line_sock = os.path.join(work, "line.sock")
    chardev = f"socket,id=line,path={line_sock},server=on,wait=off"
    qemu, qmp, _, shell = boot(cache, work, build, append="", card=machine["card"], arch=arch,
                               line=plan["devices"], chardev=chardev)
    ctl = None
    try:
        ctl = LineController(line_sock)
        shell.wait_text("kiosk-shell-ready", BOOT_TIMEOUT)
        if "usbserial" not in shell.run("lsmod"):
            raise Failure("the package did not have usbserial loaded at boot")
        # The adapter's driver is on the disk, for udev to load when the
        # adapter comes (the arm64 board's initramfs holds only the disk's).
        if not shell.run("modinfo -n ftdi_sio 2>/dev/null").strip():
            raise Failure("the machine's kernel has no ftdi_sio")
        # The service names the adapter that is not there yet, and starts
        # again without it, as at a boot.
        shell.run(f"sed -i 's|^M74CLCD_COM1=.*|M74CLCD_COM1={BY_ID}|' /etc/default/m74clcd && "
                  "systemctl restart m74clcd")
        wait_for("the service to run", lambda: shell.value("ActiveState") == "active")
        time.sleep(1.5 * kiosk_test.SLOW)        # the display is up and trying its line
        took, got, at = plug(qmp, ctl)
        starts = [at]
        log(f"usb line: plugged in after the start, the first report after {took:.2f} s")
        if "ftdi_sio" not in shell.run("lsmod"):
            raise Failure("the adapter works but ftdi_sio is not loaded")
        if latency_timer(shell) != "1":
            raise Failure(f"the adapter's latency timer is {latency_timer(shell)!r}")
        times = replugs(qmp, shell, ctl, starts, plan["replugs"])
        if latency_timer(shell) != "1":
            raise Failure(f"after the replugs the latency timer is {latency_timer(shell)!r}")
        log(f"usb line: {len(times)} replugs, the first report after {min(times):.2f} to {max(times):.2f} s "
            f"(median {sorted(times)[len(times) // 2]:.2f}); latency timer 1")
        ports = shell.run("ls /sys/class/tty | grep ttyUSB").split()
        if ports != ["ttyUSB0"]:
            raise Failure(f"the replugged adapter came back as {ports}")
        if plan["power_cut"]:
            power_cut(qmp, shell, ctl)
        got = ctl.since(0)
        echoes = [check_open(got[a:b], f"open {i}") for i, (a, b) in
                  enumerate(zip(starts, starts[1:] + [len(got)]))]
        log(f"usb line: {len(got)} bytes received at {len(echoes)} opens, whole reports in order from "
            f"each open's first; the kernel echoed {sum(echoes)} bytes at {sum(1 for e in echoes if e)} "
            "opens before raw mode took hold")
        ctl.stop()
        ctl = None
        if not plan["power_cut"]:
            qmp.run("quit")
            qemu.wait(30)
            log(f"usb line: ok ({time.monotonic() - started:.0f} s)")
            return
        qemu.kill()              # the power cut
        qemu.wait()
    finally:
        end_machine(qemu, ctl)

    qemu, qmp, _, shell = boot(cache, work, build, append="", card=machine["card"], arch=arch,
                               line=plan["devices"] + ADAPTER_AT_BOOT, same_disk=True, chardev=chardev)
    try:
        ctl = LineController(line_sock, plugged=True)
        got = ctl.wait(0, "the first report after the power cut", lambda g: len(split_echo(g)[1]) >= 2,
                       BOOT_TIMEOUT)
        first = split_echo(got)[1][:2]
        if first != b"\x0f\x02":
            raise Failure(f"after the power cut the display starts at {first.hex(' ')}, not at position 1")
        echo = check_open(got, "the first open after boot")
        if echo:
            log(f"usb line: at the first open after boot the kernel echoed {echo} bytes")
        qmp.run("quit")
        qemu.wait(30)
    finally:
        end_machine(qemu, ctl)
    log(f"usb line: the switch kept through a power cut; ok ({time.monotonic() - started:.0f} s)")
