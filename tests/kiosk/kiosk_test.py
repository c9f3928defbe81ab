#!/usr/bin/env python3
"""The console kiosk on a minimal Debian 12, booted in a virtual machine.

The package is installed by apt into a bare bookworm system (image.sh) with
its service enabled; the machine boots under qemu with no network, the
standard VGA card (bochs-drm) and the controller played by m74sim on its
second serial port. The card's driver is held back at boot and loaded by
the test, as a driver that comes late. Checked: the service waits for the
card and starts when it comes, the first panel reports, the picture on the
card equals m74render's, keys typed on the machine's keyboard give their
reports, F5 saves a screenshot that the service's umask guards, the display
is started again after kill -KILL and after Esc, a display that must have a
window and cannot open one ends with status 4, the journal holds nothing
but systemd's and the program's own lines; and the package's maintainer
scripts: an upgrade restarts the display, a removal stops it, a purge
leaves nothing behind. A second boot on virtio-gpu checks the first
reports, the picture and the journal again. On both cards the display's own
KMS output is checked further by kms_checks.py (input events, devices
plugged in, touch, the picture turned, terminal switches, text mode after
the end); then the controller's line on a USB-serial adapter (usb_line.py).

The package's architecture chooses the machine (MACHINES): amd64 is a PC;
arm64 is qemu's virt board with a Cortex-A72, virtio-gpu (its driver the
late one), a USB keyboard on xHCI, the controller on a PCI serial card and
the shell on a virtio console, booted with its own kernel and a trimmed
initramfs; everything above is checked there but the second card and
kms_checks.py, and the USB line with fewer replugs and no power cut.

  kiosk_test.py SOURCE_DIR BUILD_DIR DEB [ARCH]
  kiosk_test.py SOURCE_DIR BUILD_DIR --base [ARCH]   (only the image's base system)

Skipped (status 77, one line) without the machine's qemu, debootstrap or
root, or for arm64 without qemu-user's binfmt registration.
"""
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib


SKIP = 77
BOOT_TIMEOUT = 240      # seconds, software emulation on a busy machine
STEP_TIMEOUT = 60
SCENARIO = "plunge-setting"
SLOW = 1                # every wait's factor: the emulated machine's slowness

class Failure(Exception):
    pass


def die_with_parent():
    """Run in a child before exec: the child is killed when the test ends in
    any way, a timeout's kill included."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def log(msg):
    print(f"kiosk_test: {msg}", flush=True)


def wait_for(what, test, timeout=STEP_TIMEOUT, every=0.2):
    """Polls test() until it answers something true; that answer."""
    end = time.monotonic() + timeout * SLOW
    while True:
        got = test()
        if got:
            return got
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(every)


class Qmp:
    """qemu's machine protocol: one JSON object a line over a unix socket."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.file = self.sock.makefile("rwb")
        self._read()                                  # the greeting
        self.run("qmp_capabilities")

    def _read(self):
        line = self.file.readline()
        if not line:
            raise Failure("qemu closed its QMP socket")
        return json.loads(line)

    def run(self, command, **args):
        self.file.write(json.dumps({"execute": command, "arguments": args}).encode() + b"\n")
        self.file.flush()
        while True:
            reply = self._read()
            if "return" in reply:
                return reply["return"]
            if "error" in reply:
                raise Failure(f"QMP {command}: {reply['error']}")

    def key(self, name):
        # Held for a while: the emulated machine is slow, and a key pressed
        # and let go within one pass of the display would report nothing.
        self.run("send-key", keys=[{"type": "qcode", "data": name}], **{"hold-time": 500})


class Shell:
    """The root shell on the machine's third serial port (no echo, no
    prompt): each command's output is read up to a marker it prints last."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX)
        self.sock.connect(path)
        self.sock.settimeout(1)
        self.buf = b""
        self.count = 0

    def _fill(self):
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return
        if not data:
            raise Failure("the machine's shell line closed")
        self.buf += data

    def wait_text(self, text, timeout):
        end = time.monotonic() + timeout * SLOW
        while text.encode() not in self.buf:
            if time.monotonic() > end:
                raise Failure(f"timed out waiting for {text!r} on the shell line")
            self._fill()
        self.buf = self.buf.split(text.encode(), 1)[1]

    def run(self, command, timeout=STEP_TIMEOUT):
        self.count += 1
        mark = f"kiosk-done-{self.count}"
        # A line break first, for output that does not end a line.
        self.sock.sendall(f"{command}; echo; echo {mark}\n".encode())
        end = time.monotonic() + timeout * SLOW
        while re.search(rb"(^|\n)" + mark.encode() + rb"\r?\n", self.buf) is None:
            if time.monotonic() > end:
                raise Failure(f"timed out running {command!r} in the machine")
            self._fill()
        out, self.buf = re.split(rb"(?:^|\n)" + mark.encode() + rb"\r?\n", self.buf, maxsplit=1)
        return out.decode(errors="replace").replace("\r", "")

    def value(self, prop):
        return self.run(f"systemctl show -p {prop} --value m74clcd").strip()


class Controller:
    """m74sim on the machine's second serial port (a pty of qemu's): its
    output, the reports it decoded, kept as lines."""

    def __init__(self, sim, scenario, pty, work):
        self.out_path = os.path.join(work, "m74sim.log")
        self.out = open(self.out_path, "wb")
        self.proc = subprocess.Popen([sim, "--device", pty, "--loop", scenario], stdout=self.out,
                                     stderr=subprocess.STDOUT, preexec_fn=die_with_parent)

    def lines(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace").splitlines()

    def wait_line(self, pattern, after, what, timeout=STEP_TIMEOUT):
        regex = re.compile(pattern)
        return wait_for(what, lambda: any(regex.search(l) for l in self.lines()[after:]), timeout)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.out.close()


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not m:
        raise Failure("the screen dump is not a PPM file")
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + w * h * 3]


def read_png_rgb(path):
    """m74render's PNG files: 8-bit RGB, not interlaced."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, head = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", data[pos + 8:pos + 21])
        elif kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    w, h, depth, colour, _, _, interlace = head
    if depth != 8 or colour != 2 or interlace:
        raise Failure(f"{path}: not an 8-bit RGB PNG file")
    raw, stride, out, prev = zlib.decompress(idat), w * 3, bytearray(), bytearray(w * 3)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b, c = prev[x], prev[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += line
        prev = line
    return w, h, bytes(out)


def compare_picture(w, h, pixels, expect):
    """The expected picture, centred on a screen of w x h as the display
    places it at scale 1; '' when equal, else what differs."""
    ew, eh, want = expect
    if w < ew or h < eh:
        return f"a screen of {w} x {h}"
    x0, y0 = (w - ew) // 2, (h - eh) // 2
    for y in range(eh):
        row = pixels[((y0 + y) * w + x0) * 3:((y0 + y) * w + x0 + ew) * 3]
        if row != want[y * ew * 3:(y + 1) * ew * 3]:
            x = next(i for i in range(ew) if row[i * 3:i * 3 + 3] != want[(y * ew + i) * 3:(y * ew + i) * 3 + 3])
            return f"pixel {x}, {y} differs"
    return ""


def same_picture(dump, expect):
    """compare_picture for a screen dump's file."""
    return compare_picture(*read_ppm(dump), expect)


# The checks in other files of this folder import this one by its name.
sys.modules.setdefault("kiosk_test", sys.modules[__name__])
import kms_checks  # noqa: E402


# The machines by the package's architecture: the emulator and its board,
# the kernel's console, the devices ({console} a file, the controller's line
# the pty chardev "line", {shell} a unix socket), the card of the first boot
# with its driver (held back, loaded late) and the cards of later boots.
MACHINES = {
    "amd64": {
        "qemu": "qemu-system-x86_64", "board": [], "console": "ttyS0", "slow": 1,
        # The console's file first, then the controller's chardev and its port, then the rest.
        "devices": ["-serial", "file:{console}", "-serial", "unix:{shell},server=on,wait=off"],
        "line": ["-serial", "chardev:line"],
        "more_devices": kms_checks.QEMU_DEVICES,
        "card": "bochs-drm", "driver": "bochs", "more_cards": ["virtio-gpu"],
        "kms_checks": True, "usb_line": True,
    },
    "arm64": {
        "qemu": "qemu-system-aarch64", "board": ["-M", "virt", "-cpu", "cortex-a72"], "console": "ttyAMA0",
        "slow": 3,
        "devices": ["-serial", "file:{console}",
                    "-chardev", "socket,id=shell,path={shell},server=on,wait=off",
                    "-device", "virtio-serial-pci", "-device", "virtconsole,chardev=shell",
                    "-device", "qemu-xhci,id=xhci", "-device", "usb-kbd"],
        "line": ["-device", "pci-serial,chardev=line"],
        "more_devices": [],
        "card": "virtio-gpu", "driver": "virtio_gpu", "more_cards": [],
        "kms_checks": False, "usb_line": True,
    },
}


# The cards by name (the id lets a keyboard be bound to the card's console).
CARDS = {"bochs-drm": ["-vga", "none", "-device", "VGA,id=video0"],
         "virtio-gpu": ["-vga", "none", "-device", "virtio-gpu-pci,id=video0"]}


def boot(cache, work, build, append="modprobe.blacklist=bochs", card="bochs-drm", arch="amd64",
         line=None, same_disk=False, chardev="pty,id=line"):
    """Starts the machine on a disk of its own (`same_disk`: the one the last
    boot left); qemu's process, the QMP connection, the controller's pty (None
    for another `chardev`) and the shell. `line`: where the controller's
    chardev "line" goes (the machine's own serial port unless told)."""
    machine = MACHINES[arch]
    line = machine["line"] if line is None else line
    overlay = os.path.join(work, "disk.qcow2")
    for name in ("qmp.sock", "shell.sock", "line.sock") + (() if same_disk else ("disk.qcow2",)):
        if os.path.exists(os.path.join(work, name)):
            os.unlink(os.path.join(work, name))
    if not os.path.exists(overlay):
        subprocess.run(["qemu-img", "create", "-q", "-f", "qcow2", "-F", "raw", "-b",
                        os.path.abspath(os.path.join(cache, "disk.img")), overlay], check=True)
    accel = os.environ.get("M74_KIOSK_ACCEL", "tcg")
    qmp_path, shell_path = os.path.join(work, "qmp.sock"), os.path.join(work, "shell.sock")
    # The console is written to a file, which is never full: an unread
    # console would hold the boot back.
    devices = [a.format(console=os.path.join(work, "console.log"), shell=shell_path) for a in machine["devices"]]
    cmd = [machine["qemu"], *machine["board"], "-accel", accel, "-m", "1024", "-smp", "2", "-nic", "none",
           "-display", "none", *CARDS[card], "-no-reboot",
           "-kernel", os.path.join(cache, "vmlinuz"), "-initrd", os.path.join(cache, "initrd.img"),
           # The kernel writes to the terminals too, where the display must
           # keep it out of the picture; the serial console stays the system's.
           "-append", f"root=/dev/vda rw console=tty0 console={machine['console']} " + append,
           *machine["more_devices"],
           "-drive", f"file={overlay},format=qcow2,if=virtio",
           *devices[:2], "-chardev", chardev, *line, *devices[2:],
           "-qmp", f"unix:{qmp_path},server=on,wait=off"]
    qemu = subprocess.Popen(cmd, stdout=open(os.path.join(work, "qemu.log"), "wb"), stderr=subprocess.STDOUT,
                            preexec_fn=die_with_parent)
    wait_for("qemu's sockets", lambda: qemu.poll() is not None or
             (os.path.exists(qmp_path) and os.path.exists(shell_path)), 30)
    if qemu.poll() is not None:
        raise Failure("qemu ended: " + open(os.path.join(work, "qemu.log")).read())
    qmp = Qmp(qmp_path)
    pty = next((c["filename"][4:] for c in qmp.run("query-chardev")
                if c["label"] == "line" and c["filename"].startswith("pty:")), None)
    return qemu, qmp, pty, Shell(shell_path)


def end_machine(qemu, ctl):
    """However the checks ended: the controller stopped, qemu gone."""
    if ctl:
        ctl.stop()
    if qemu.poll() is None:
        qemu.kill()
    qemu.wait()


def check_journal(shell, starts_at_least):
    """The unit's journal: systemd's lines about it and the program's own,
    nothing else (no library writing to standard error)."""
    out = shell.run("journalctl -b -u m74clcd.service -o short --no-hostname")
    journal = [l for l in out.splitlines() if l]
    starts = [l for l in journal if re.search(r" systemd\[1\]: Started m74clcd\.service", l)]
    foreign = [l for l in journal if not re.search(r" (systemd\[1\]: |m74clcd\[\d+\]: m74clcd: )", l)]
    if len(starts) < starts_at_least or foreign:
        raise Failure(f"the journal ({len(starts)} starts): " + " | ".join(foreign[:5]))
    log(f"the journal holds only systemd's and the program's own lines ({len(journal)})")


def wait_picture(qmp, work, build, expect):
    dump = os.path.join(work, "screen.ppm")
    diff = ["no dump"]

    def picture_matches():
        qmp.run("screendump", filename=dump)
        diff[0] = same_picture(dump, expect)
        return diff[0] == ""
    try:
        wait_for("the picture", picture_matches, every=0.5)
    except Failure:
        shutil.copy(dump, os.path.join(build, "kiosk-screen.ppm"))
        raise Failure(f"the screen differs from m74render's ({diff[0]}; build/kiosk-screen.ppm)")


def check_virtio(cache, work, build, scenario, expect):
    """The other card: virtio-gpu, its driver there at boot."""
    qemu, qmp, pty, shell = boot(cache, work, build, append="", card="virtio-gpu")
    ctl = None
    try:
        ctl = Controller(os.path.join(build, "m74sim"), scenario, pty, work)
        ctl.wait_line(r"m74sim: report: switch", 0, "the first panel report on virtio-gpu", BOOT_TIMEOUT)
        wait_picture(qmp, work, build, expect)
        shell.wait_text("kiosk-shell-ready", STEP_TIMEOUT)
        kms_checks.run_on_card(qmp, shell, ctl, work, expect)
        check_journal(shell, 1)
        qmp.run("quit")
        qemu.wait(30)
    finally:
        end_machine(qemu, ctl)
    log("virtio-gpu: the first report, the screen equals m74render's")


def image_cache(build, arch):
    return os.path.join(build, "kiosk-image" if arch == "amd64" else "kiosk-image-" + arch)


def check(src, build, deb, work, arch):
    machine = MACHINES[arch]
    cache = image_cache(build, arch)
    started = time.monotonic()
    subprocess.run([os.path.join(src, "tests/kiosk/image.sh"), deb, cache, arch], check=True)
    log(f"image ready after {time.monotonic() - started:.0f} s")

    expect_png = os.path.join(work, "expect.png")
    scenario = os.path.join(src, "scenarios", SCENARIO + ".m74")
    subprocess.run([os.path.join(build, "m74render"), "-o", expect_png, "--scenario", scenario], check=True)
    expect = read_png_rgb(expect_png)

    qemu, qmp, pty, shell = boot(cache, work, build, "modprobe.blacklist=" + machine["driver"], machine["card"], arch)
    ctl = None
    try:
        ctl = Controller(os.path.join(build, "m74sim"), scenario, pty, work)
        shell.wait_text("kiosk-shell-ready", BOOT_TIMEOUT)
        boot_s = time.monotonic() - started
        log(f"machine up after {boot_s:.0f} s")

        # No card yet: the service waits for it.
        if shell.run("ls /dev/dri 2>/dev/null | grep -c card").strip() != "0":
            raise Failure("the card's driver was not held back")
        jobs = shell.run("systemctl list-jobs --no-legend m74clcd.service")
        if "m74clcd.service" not in jobs or shell.value("ActiveState") != "inactive":
            raise Failure(f"the service does not wait for the card: {jobs!r}")
        # A display that must have its window and has none ends, status 4.
        out = shell.run("cd /tmp && (M74CLCD_DISPLAY=kms M74CLCD_REQUIRE_WINDOW=1 M74CLCD_COM1=/dev/ttyS3 "
                        "timeout 60 m74clcd </dev/null >run.log 2>&1; echo status=$? >>run.log); "
                        "grep -v 'serial port' run.log", timeout=90)
        if "status=4" not in out or "m74clcd: no window" not in out:
            raise Failure(f"without a card the display did not end with status 4: {out!r}")

        before = len(ctl.lines())
        shell.run("modprobe " + machine["driver"])
        ctl.wait_line(r"m74sim: report: switch", before, "the first panel report")
        log("the late driver was picked up: first report")

        wait_picture(qmp, work, build, expect)
        log("the screen equals m74render's")

        for key, name in (("f1", "F1"), ("f4", "F4")):
            before = len(ctl.lines())
            qmp.key(key)
            ctl.wait_line(rf"key pressed {name}\b", before, f"the report of {name}")
            ctl.wait_line(rf"key released {name}\b", before, f"the release of {name}")
        log("keys reported")

        # The selector switch, one way and back (a key held may repeat).
        for key, turn in (("right", 1), ("left", -1)):
            position = int(re.findall(r"report: switch (-?\d+)", "\n".join(ctl.lines()))[-1])
            before = len(ctl.lines())
            qmp.key(key)
            wait_for(f"the switch turned by {key}", lambda: any(
                (int(m.group(1)) - position) * turn > 0 for m in
                (re.search(r"report: switch (-?\d+)", line) for line in ctl.lines()[before:]) if m))
        log("the switch turned both ways")

        qmp.key("f5")
        listing = wait_for("the screenshot", lambda: (lambda l: l if "SCR_" in l else "")(
            shell.run("ls -l /var/lib/m74clcd/ | grep 'SCR_.*BMP$'")))
        if not listing.startswith("-rw-r-----"):
            raise Failure(f"the screenshot is not guarded by the service's umask: {listing!r}")
        log("F5 saved " + listing.split()[-1])
        if machine["kms_checks"]:
            kms_checks.run_on_card(qmp, shell, ctl, work, expect)

        for how in ("kill", "esc"):
            pid, restarts = shell.value("MainPID"), int(shell.value("NRestarts"))
            before = len(ctl.lines())
            if how == "kill":
                shell.run(f"kill -KILL {pid}")
            else:
                qmp.key("esc")
            wait_for(f"a restart after {how}", lambda: int(shell.value("NRestarts")) > restarts
                     and shell.value("MainPID") not in ("0", pid))
            ctl.wait_line(r"m74sim: report: switch", before, f"a report after the restart ({how})")
            if machine["kms_checks"]:
                kms_checks.wait_picture(qmp, work, expect, f"the picture after the restart ({how})")
        log("restarted after kill -KILL and Esc, the picture back each time")

        check_journal(shell, 3)
        # The maintainer scripts: an upgrade restarts the display, a removal
        # stops it, a purge leaves no link of `systemctl enable` and no folder.
        pid = shell.value("MainPID")
        shell.run("dpkg -i /root/m74clcd.deb >/dev/null 2>&1", timeout=120)
        if shell.value("ActiveState") != "active" or shell.value("MainPID") in ("0", pid):
            raise Failure("an upgrade did not restart the display")
        shell.run("dpkg --remove m74clcd >/dev/null 2>&1", timeout=120)
        if shell.value("ActiveState") not in ("inactive", "failed"):
            raise Failure("a removal did not stop the display")
        if machine["kms_checks"]:
            kms_checks.check_console_given_back(shell)
        left = shell.run("dpkg --purge m74clcd >/dev/null 2>&1; "
                         "ls -d /etc/systemd/system/m74clcd.service /etc/systemd/system/*/m74clcd.service "
                         "/var/lib/m74clcd 2>/dev/null", timeout=120)
        if left.strip():
            raise Failure(f"a purge left {left.split()}")
        log("upgraded, removed and purged")
        qmp.run("quit")
        qemu.wait(30)
    finally:
        end_machine(qemu, ctl)
    if "virtio-gpu" in machine["more_cards"]:
        check_virtio(cache, work, build, scenario, expect)
    if machine["usb_line"]:
        import usb_line
        usb_line.check_usb_line(cache, work, build, arch)
    log(f"ok ({time.monotonic() - started:.0f} s)")


def main():
    global SLOW
    src, build, deb = sys.argv[1:4]
    arch = sys.argv[4] if len(sys.argv) > 4 else "amd64"
    machine = MACHINES[arch]
    SLOW = machine["slow"]
    for tool in (machine["qemu"], "qemu-img", "debootstrap"):
        if not shutil.which(tool):
            print(f"kiosk_test: skipped: no {tool} (scripts/deps.sh installs it)")
            return SKIP
    if os.geteuid() != 0:
        print("kiosk_test: skipped: building the machine's image needs root")
        return SKIP
    if arch == "arm64" and os.uname().machine != "aarch64" and not os.path.exists(
            "/proc/sys/fs/binfmt_misc/qemu-aarch64"):
        print("kiosk_test: skipped: no binfmt registration of qemu-aarch64 (qemu-user-static, binfmt-support)")
        return SKIP
    if deb == "--base":
        # Only the machine's base system, made ahead of the package.
        subprocess.run([os.path.join(src, "tests/kiosk/image.sh"), deb, image_cache(build, arch), arch], check=True)
        return 0
    if arch != "amd64" and not os.path.exists(deb):
        print(f"kiosk_test: skipped: no {os.path.basename(deb)} (the {arch} package was not built)")
        return SKIP
    # A stop (ctest's timeout, ^C) still cleans up.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="kiosk-test.", dir=build)
    try:
        check(src, build, deb, work, arch)
    except (Failure, subprocess.CalledProcessError) as e:
        log(f"FAILED: {e}")
        console = os.path.join(work, "console.log")
        if os.path.exists(console):
            name = "kiosk" if arch == "amd64" else "kiosk-" + arch
            shutil.copy(console, os.path.join(build, name + "-console.log"))
            shutil.copy(os.path.join(work, "m74sim.log"), os.path.join(build, name + "-m74sim.log"))
            log(f"the machine's console and the controller's log: build/{name}-console.log, {name}-m74sim.log")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
