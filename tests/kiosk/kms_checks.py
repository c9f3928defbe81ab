"""The console display on the card itself (KMS, no GL), checked in the booted
machine: no GL library installed or loaded; the terminal held in graphics
mode with its keyboard off; keys sent as input events, from the machine's
keyboard and from a USB keyboard plugged in while the display runs; touches
on the drawn F1 and on the switch plate from a USB tablet, a virtio tablet
and a multi-touch screen made through uinput, at the whole screen, at the
band fitted and turned upside down; the
picture turned by 180 degrees; a kernel message at level 0 leaves the
picture alone; switching to terminal 2 gives it the screen and the keys,
and back to 1 the picture; after the display ends, the terminal is a text
console again.

Used by kiosk_test.py; each check takes what it needs of the machine.
"""
import os
import re
import time

from kiosk_test import Failure, compare_picture, log, read_ppm, wait_for

# The drawn panel on the 640 x 480 screen (graphics/panel.h): F1, the switch
# plate, and the band that the panel view shows.
F1_CENTRE = (392, 150)
PLATE_LEFT, PLATE_RIGHT = (488, 249), (568, 249)
SCREEN, BAND = (0, 0, 640, 480), (0, 104, 640, 272)
TABLET_MAX = 32767            # qemu's absolute axes run 0..32767
KEY_HOLD = 0.5                # seconds: the emulated machine is slow
KDGETMODE, KDGKBMODE, VT_ACTIVATE, VT_WAITACTIVE = 0x4B3B, 0x4B44, 0x5606, 0x5607
KD_TEXT, KD_GRAPHICS, K_OFF = 0, 1, 4
GL_PACKAGES = ("libegl1", "libgles2", "libgl1-mesa-dri")
DROP_IN = "/etc/systemd/system/m74clcd.service.d/kms-check.conf"


def place(w, h, source, fit):
    """The placement of `source` (x, y, w, h) on an output of w x h: its
    corner and size there."""
    nw, nh = source[2], source[3]
    if w < nw or h < nh:
        return (0, 0, nw, nh)
    if fit:
        if w * nh <= h * nw:
            pw, ph = w, w * nh // nw
        else:
            pw, ph = h * nw // nh, h
    else:
        s = min(w // nw, h // nh)
        pw, ph = s * nw, s * nh
    return ((w - pw) // 2, (h - ph) // 2, pw, ph)


def on_output(sx, sy, w, h, source=SCREEN, fit=False, rotate=0):
    """The output pixel at the middle of screen pixel (sx, sy)'s block."""
    fw, fh = (h, w) if rotate in (90, 270) else (w, h)
    px, py, pw, ph = place(fw, fh, source, fit)
    edge = lambda k, n, d: k * d // n
    fx = px + (edge(sx - source[0], source[2], pw) + edge(sx - source[0] + 1, source[2], pw)) // 2
    fy = py + (edge(sy - source[1], source[3], ph) + edge(sy - source[1] + 1, source[3], ph)) // 2
    return {0: (fx, fy), 180: (w - 1 - fx, h - 1 - fy), 90: (w - 1 - fy, fx), 270: (fy, h - 1 - fx)}[rotate]


# --- the machine

def dump(qmp, work):
    path = os.path.join(work, "kms-screen.ppm")
    qmp.run("screendump", filename=path)
    return read_ppm(path)


def turned(w, h, pixels, rotate):
    """The dump turned back upright (180 only: the output keeps its size)."""
    if rotate == 0:
        return pixels
    out = bytearray(len(pixels))
    n = w * h
    for i in range(n):
        out[(n - 1 - i) * 3:(n - i) * 3] = pixels[i * 3:i * 3 + 3]
    return bytes(out)


def picture_differs(qmp, work, expect, rotate=0):
    """'' when the output shows m74render's picture centred at scale 1."""
    w, h, pixels = dump(qmp, work)
    return compare_picture(w, h, turned(w, h, pixels, rotate), expect)


def wait_picture(qmp, work, expect, what, rotate=0):
    diff = [""]

    def same():
        diff[0] = picture_differs(qmp, work, expect, rotate)
        return diff[0] == ""
    try:
        wait_for(what, same, every=0.5)
    except Failure:
        raise Failure(f"{what}: the screen differs from m74render's ({diff[0]})")


def output_size(qmp, work):
    w, h, _ = dump(qmp, work)
    return w, h


def console_mode(shell, request):
    """An ioctl's answer on tty1, read with perl (perl-base is in every Debian)."""
    out = shell.run(f"perl -e 'open(my $t, \"+<\", \"/dev/tty1\") or die; my $m = pack(\"L\", 0); "
                    f"ioctl($t, {request}, $m) or die \"ioctl\"; print \"mode=\", unpack(\"L\", $m), \"\\n\"'")
    m = re.search(r"mode=(\d+)", out)
    if not m:
        raise Failure(f"the terminal's mode could not be read: {out!r}")
    return int(m.group(1))


def chvt(shell, n):
    """What chvt does (the kbd package is not in a minimal system)."""
    out = shell.run(f"perl -e 'open(my $t, \"+<\", \"/dev/tty0\") or die; ioctl($t, {VT_ACTIVATE}, {n}) or die; "
                    f"ioctl($t, {VT_WAITACTIVE}, {n}) or die; print \"switched\\n\"'", timeout=30)
    if "switched" not in out:
        raise Failure(f"the switch to tty{n} failed: {out!r}")


def key_event(qmp, qcode, down, device=None):
    args = {"events": [{"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": qcode}}}]}
    if device:
        args["device"] = device
    qmp.run("input-send-event", **args)


def tap(qmp, qcode, device=None):
    key_event(qmp, qcode, True, device)
    time.sleep(KEY_HOLD)
    key_event(qmp, qcode, False, device)


def switch_position(ctl, after):
    positions = [int(m.group(1)) for l in ctl.lines()[after:] for m in [re.search(r"report: switch (-?\d+)", l)] if m]
    return positions[-1] if positions else None


def last_position(ctl):
    return switch_position(ctl, 0)


def wait_keys(ctl, name, before, what):
    ctl.wait_line(rf"key pressed {name}\b", before, f"{what}: the report of {name}")
    ctl.wait_line(rf"key released {name}\b", before, f"{what}: the release of {name}")


def wait_turn(ctl, before, start, step, what):
    wait_for(f"{what}: the switch turned to {start + step}",
             lambda: switch_position(ctl, before) == start + step)


# --- the checks

def check_no_gl(shell):
    """The package's closure holds no GL, and the display loads none."""
    installed = shell.run("dpkg-query -W -f='${Package} ${Status}\\n' " + " ".join(GL_PACKAGES) + " 2>/dev/null")
    there = [l.split()[0] for l in installed.splitlines() if "install ok installed" in l]
    if there:
        raise Failure(f"the package brought the GL stack: {there}")
    pid = shell.value("MainPID")
    maps = shell.run(f"grep -cE 'libEGL|libGLES|libGL[.]|_dri[.]so' /proc/{pid}/maps")
    if maps.strip() != "0":
        raise Failure(f"the display loaded GL libraries ({maps.strip()} mappings)")
    log("no GL library installed or loaded")


def check_console_held(shell):
    kd, kb = console_mode(shell, KDGETMODE), console_mode(shell, KDGKBMODE)
    if kd != KD_GRAPHICS or kb != K_OFF:
        raise Failure(f"tty1 is in mode {kd}, keyboard mode {kb}, not graphics with the keyboard off")
    log("tty1 in graphics mode, its keyboard off")


def check_console_given_back(shell):
    kd = console_mode(shell, KDGETMODE)
    if kd != KD_TEXT:
        raise Failure(f"tty1 stayed in mode {kd} after the display ended")
    log("tty1 a text console again after the display ended")


def check_input_events(qmp, ctl):
    """Keys as input events (not only send-key): F2 and F3, the arrows."""
    for qcode, name in (("f2", "F2"), ("f3", "F3")):
        before = len(ctl.lines())
        tap(qmp, qcode)
        wait_keys(ctl, name, before, "input-send-event")
    start = last_position(ctl)
    for qcode, step in (("right", 1), ("left", 0)):
        before = len(ctl.lines())
        tap(qmp, qcode)
        wait_turn(ctl, before, start, step, f"the {qcode} arrow")
    log("keys as input events: F2, F3 reported, the arrows turn the switch")


def plug(qmp, shell, driver, dev_id, name, **props):
    """A device plugged into the running machine; its event node, once the
    kernel has it."""
    qmp.run("device_add", driver=driver, id=dev_id, **props)
    find = (f"grep -A6 'N: Name=\"{name}\"' /proc/bus/input/devices | sed -n 's/^H: Handlers=.*\\(event[0-9]*\\).*/\\1/p'")
    node = wait_for(f"the kernel to find {name}", lambda: shell.run(find).strip(), every=1)
    time.sleep(2)   # and libinput after it, through udev
    return "/dev/input/" + node.split()[0]


def unplug(qmp, shell, dev_id, node):
    qmp.run("device_del", id=dev_id)
    wait_for(f"{dev_id} to go", lambda: shell.run(f"ls {node} 2>/dev/null").strip() == "", every=1)


def check_usb_keyboard(qmp, shell, ctl):
    """A keyboard plugged in while the display runs: its F1 reaches the
    controller, and the keyboard's own device is what carried it."""
    # Bound to the card's console, the keyboard gets the keys sent to it
    # there; the machine's own keyboard keeps those sent to no console.
    node = plug(qmp, shell, "usb-kbd", "kms-kbd", "QEMU QEMU USB Keyboard", bus="kms-usb.0", display="video0")
    shell.run(f"rm -f /tmp/kms-kbd.log; (timeout 15 dd if={node} of=/tmp/kms-kbd.log bs=24 count=1 2>/dev/null &)")
    before = len(ctl.lines())
    tap(qmp, "f1", "video0")
    wait_keys(ctl, "F1", before, "the USB keyboard")
    if shell.run("wc -c < /tmp/kms-kbd.log").strip() in ("", "0"):
        raise Failure("F1 reached the display, but not through the USB keyboard")
    unplug(qmp, shell, "kms-kbd", node)
    log("a USB keyboard plugged in later works")


def touch(qmp, x, y, w, h):
    ax, ay = x * TABLET_MAX // max(w - 1, 1), y * TABLET_MAX // max(h - 1, 1)
    qmp.run("input-send-event", events=[
        {"type": "abs", "data": {"axis": "x", "value": ax}},
        {"type": "abs", "data": {"axis": "y", "value": ay}}])
    time.sleep(0.2)
    qmp.run("input-send-event", events=[{"type": "btn", "data": {"down": True, "button": "left"}}])
    time.sleep(KEY_HOLD)
    qmp.run("input-send-event", events=[{"type": "btn", "data": {"down": False, "button": "left"}}])
    time.sleep(0.2)


TABLETS = {"usb-tablet": ("QEMU QEMU USB Tablet", {"bus": "kms-usb.0"}),
           "virtio-tablet-pci": ("QEMU Virtio Tablet", {})}


def check_touches(qmp, shell, ctl, work, driver, placement, what):
    """F1 and both halves of the switch plate, pressed at their places on
    the output under `placement` (source, fit, rotate) by a tablet plugged
    in for it (the machine's only absolute pointer, so that qemu sends it
    the events)."""
    name, props = TABLETS[driver]
    node = plug(qmp, shell, driver, "kms-tablet", name, **props)
    try:
        press_panel(qmp, ctl, work, placement, what)
    finally:
        unplug(qmp, shell, "kms-tablet", node)
    log(f"{what}, {driver}: F1 and the switch plate")


def press_panel(qmp, ctl, work, placement, what):
    w, h = output_size(qmp, work)
    source, fit, rotate = placement
    before = len(ctl.lines())
    touch(qmp, *on_output(*F1_CENTRE, w, h, source, fit, rotate), w, h)
    wait_keys(ctl, "F1", before, f"{what}: F1")
    start = last_position(ctl)
    for centre, step in ((PLATE_RIGHT, 1), (PLATE_LEFT, 0)):
        before = len(ctl.lines())
        touch(qmp, *on_output(*centre, w, h, source, fit, rotate), w, h)
        wait_turn(ctl, before, start, step, f"{what}: the switch plate")


TOUCHSCREEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "touchscreen.pl")


def check_touchscreen(qmp, shell, ctl, work, placement, what):
    """F1, then the plate's right and left halves, touched on a multi-touch
    screen made in the machine through uinput."""
    w, h = output_size(qmp, work)
    source, fit, rotate = placement
    points = [on_output(*p, w, h, source, fit, rotate) for p in (F1_CENTRE, PLATE_RIGHT, PLATE_LEFT)]
    with open(TOUCHSCREEN) as f:
        shell.run("modprobe uinput; cat > /tmp/touchscreen.pl <<'END'\n" + f.read() + "END\ntrue")
    start, before = last_position(ctl), len(ctl.lines())
    out = shell.run(f"perl /tmp/touchscreen.pl {w} {h} " + " ".join(f"{x},{y}" for x, y in points), timeout=60)
    if "touched" not in out:
        raise Failure(f"the touch screen could not be made: {out.strip()!r}")
    wait_keys(ctl, "F1", before, f"{what}, the touch screen")
    wait_for(f"{what}, the touch screen: the switch turned right and back", lambda: (lambda seen: (
        start + 1 in seen and seen[-1] == start))([p for l in ctl.lines()[before:]
                                                   for m in [re.search(r"report: switch (-?\d+)", l)] if m
                                                   for p in [int(m.group(1))]]))
    log(f"{what}, a multi-touch screen (uinput): F1 and the switch plate")


def restart_with(shell, settings):
    """The display restarted with these settings in a drop-in (none: without)."""
    if settings:
        body = "[Service]\\n" + "".join(f"Environment={s}\\n" for s in settings)
        shell.run(f"mkdir -p {os.path.dirname(DROP_IN)} && printf '{body}' > {DROP_IN}")
    else:
        shell.run(f"rm -f {DROP_IN}")
    shell.run("systemctl daemon-reload && systemctl restart m74clcd")
    wait_for("the display to run again", lambda: shell.value("ActiveState") == "active")


def check_kmsg(qmp, shell, work, expect):
    shell.run("echo '<0>m74clcd kiosk test: a line at level 0' > /dev/kmsg")
    time.sleep(2)
    diff = picture_differs(qmp, work, expect)
    if diff:
        raise Failure(f"a kernel line at level 0 reached the picture ({diff})")
    log("a kernel line at level 0 leaves the picture alone")


def check_chvt(qmp, shell, ctl, work, expect):
    """Terminal 2 gets the screen and the keys; terminal 1 the picture back."""
    chvt(shell, 2)
    wait_for("tty2 on the screen", lambda: picture_differs(qmp, work, expect) != "", every=0.5)
    before = len(ctl.lines())
    tap(qmp, "f1")
    time.sleep(3)
    if any(re.search(r"key pressed F1\b", l) for l in ctl.lines()[before:]):
        raise Failure("a key typed on tty2 reached the controller")
    chvt(shell, 1)
    wait_picture(qmp, work, expect, "back on tty1")
    before = len(ctl.lines())
    tap(qmp, "f1")
    wait_keys(ctl, "F1", before, "back on tty1")
    log("chvt 2 shows tty2 and keeps its keys; chvt 1 brings the picture and the keys back")


def run_on_card(qmp, shell, ctl, work, expect):
    """Everything above but the display's end, on the machine as booted."""
    check_no_gl(shell)
    check_console_held(shell)
    check_input_events(qmp, ctl)
    check_usb_keyboard(qmp, shell, ctl)
    check_kmsg(qmp, shell, work, expect)
    check_chvt(qmp, shell, ctl, work, expect)
    for driver in TABLETS:
        check_touches(qmp, shell, ctl, work, driver, (SCREEN, False, 0), "the whole screen")
    restart_with(shell, ["M74CLCD_ROTATE=180"])
    wait_picture(qmp, work, expect, "turned by 180 degrees", rotate=180)
    log("the picture turned by 180 degrees equals m74render's")
    check_touches(qmp, shell, ctl, work, "usb-tablet", (SCREEN, False, 180), "turned by 180 degrees")
    restart_with(shell, ["M74CLCD_VIEW=panel", "M74CLCD_SCALE=fit", "M74CLCD_ROTATE=180"])
    check_touches(qmp, shell, ctl, work, "virtio-tablet-pci", (BAND, True, 180), "the band fitted, turned")
    check_touchscreen(qmp, shell, ctl, work, (BAND, True, 180), "the band fitted, turned")
    restart_with(shell, ["M74CLCD_VIEW=panel", "M74CLCD_SCALE=fit"])
    check_touches(qmp, shell, ctl, work, "usb-tablet", (BAND, True, 0), "the band fitted")
    check_touchscreen(qmp, shell, ctl, work, (BAND, True, 0), "the band fitted")
    restart_with(shell, None)
    wait_picture(qmp, work, expect, "the settings taken back")


# What the checks need on the machine from the start: a USB controller for
# the keyboard and the tablet plugged in later.
QEMU_DEVICES = ["-device", "qemu-xhci,id=kms-usb"]
