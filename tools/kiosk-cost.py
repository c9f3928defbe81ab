#!/usr/bin/env python3
"""What the console kiosk costs on a minimal Debian 12, its two ways of
drawing side by side in one virtual machine (the kiosk test's, tests/kiosk;
run that test once first: it builds the package and the bare system under
BUILD_DIR).

Disk: what installing the package adds to a minimal Debian 12 (the kiosk
image's bare system), as apt would install it, with its defaults (recommended
packages too) and without them: the package as it is, and the package with
the GL stack that SDL's console driver needs (libegl1, libgles2,
libgl1-mesa-dri), which it depended on before. Worked out by apt-get's
simulation against the bare system's package status, on this machine's
package lists.

CPU, memory, time to the first picture: a comparison machine, the package
and the GL stack installed (BUILD_DIR/kiosk-image-gl), m74sim playing
tools/kiosk-cost.m74 (20 frames a second, values changing in every frame).
Each way is started by systemd, timed from the start until the card shows
the panel, then measured over SECONDS: the display on the card through KMS
(the unit's own setting) and SDL's kmsdrm driver with GLES on Mesa's
software driver (the way before, set in a drop-in); then the prototype
tools/kms-dumb, which converts whole frames 20 times a second into a dumb
buffer. The machine is emulated in software (qemu TCG): CPU figures and
times are far above those of real hardware and are to be compared with each
other only.

With --arm64, instead: the display's resident memory and CPU time in the
amd64 machine and then in the arm64 board of the kiosk test (run
`ctest -R kiosk` first, for both images), in one run, each as the same
measurement above, printed as a table with arm64's figures as ratios to
amd64's (both machines are emulated: only the ratios mean anything).

  kiosk-cost.py SOURCE_DIR BUILD_DIR [SECONDS]
  kiosk-cost.py --arm64 SOURCE_DIR BUILD_DIR [SECONDS]
"""
import base64
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "kiosk"))
import kiosk_test as k  # noqa: E402
import kms_checks as c  # noqa: E402

GL = ["libegl1", "libgles2", "libgl1-mesa-dri"]
WAYS = [("KMS dumb buffers (M74CLCD_DISPLAY=kms)", None),
        ("SDL kmsdrm, GLES on Mesa's software driver", ["M74CLCD_DISPLAY=window", "SDL_VIDEODRIVER=kmsdrm",
                                                         "MESA_LOADER_DRIVER_OVERRIDE=kms_swrast"])]
# Screen pixels of the panel that never change: both keys' middles and the
# switch plate's; the picture is up when the card shows them as m74render does.
STEADY = [(392, 150), (392, 330), (528, 249)]


def sizes_kib(packages):
    out = subprocess.run(["apt-cache", "show", "--no-all-versions", *packages], capture_output=True,
                         text=True).stdout
    return sum(int(l.split()[1]) for l in out.splitlines() if l.startswith("Installed-Size:"))


def added(deb, status, extra, recommends):
    """What apt would install on the bare system: packages, KiB."""
    cmd = ["apt-get", "-s", "-o", f"Dir::State::Status={status}", "-o", "Debug::NoLocking=1",
           "-o", f"APT::Install-Recommends={'true' if recommends else 'false'}", "install", deb, *extra]
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode != 0:
        raise SystemExit(f"kiosk-cost: apt-get -s: {out.stderr.strip()}")
    # New packages only: "Inst NAME [OLD] (NEW ...)" is an upgrade of the bare system's own.
    pkgs = [l.split()[1] for l in out.stdout.splitlines()
            if l.startswith("Inst ") and l.split()[1] != "m74clcd" and not l.split()[2].startswith("[")]
    return len(pkgs), sizes_kib(pkgs)


def disk(deb, cache):
    status = os.path.abspath(os.path.join(cache, "base", "var", "lib", "dpkg", "status"))
    rows = []
    for what, extra in (("the package", []), ("the package with the GL stack (before)", GL)):
        for recommends in (True, False):
            n, kib = added(deb, status, extra, recommends)
            rows.append((what, "apt's defaults" if recommends else "--no-install-recommends", n, kib / 1024))
    return rows


def comparison_image(src, build, deb):
    cache = os.path.join(build, "kiosk-image-gl")
    plain = os.path.join(build, "kiosk-image")
    if not os.path.exists(os.path.join(cache, "base.done")):
        shutil.rmtree(os.path.join(cache, "base"), ignore_errors=True)
        os.makedirs(cache, exist_ok=True)
        subprocess.run(["cp", "-a", os.path.join(plain, "base"), os.path.join(cache, "base")], check=True)
        open(os.path.join(cache, "base.done"), "w").close()
    subprocess.run([os.path.join(src, "tests/kiosk/image.sh"), deb, cache], check=True,
                   env=dict(os.environ, M74_IMAGE_EXTRA=" ".join(GL)))
    return cache


def steady_pixels(expect):
    w, h, px = expect
    return [(x, y, px[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x, y in STEADY]


def picture_up(qmp, work, steady):
    w, h, px = c.dump(qmp, work)
    x0, y0 = (w - 640) // 2, (h - 480) // 2
    return all(px[((y0 + y) * w + x0 + x) * 3:((y0 + y) * w + x0 + x) * 3 + 3] == rgb for x, y, rgb in steady)


def measure(qmp, shell, work, steady, settings, seconds):
    shell.run("systemctl stop m74clcd")
    c.wait_for("the panel gone", lambda: not picture_up(qmp, work, steady), every=0.5)
    if settings:
        body = "[Service]\\n" + "".join(f"Environment={s}\\n" for s in settings)
        shell.run(f"mkdir -p {os.path.dirname(c.DROP_IN)} && printf '{body}' > {c.DROP_IN}")
    else:
        shell.run(f"rm -f {c.DROP_IN}")
    shell.run("systemctl daemon-reload")
    start = time.monotonic()
    shell.run("systemctl start m74clcd")
    c.wait_for("the first picture", lambda: picture_up(qmp, work, steady), timeout=120, every=0.1)
    first = time.monotonic() - start
    time.sleep(5)   # past the start
    pid = shell.value("MainPID")
    stat = f"cut -d' ' -f14,15 /proc/{pid}/stat"
    hz = int(shell.run("getconf CLK_TCK").strip())
    t0, c0 = time.monotonic(), sum(map(int, shell.run(stat).split()))
    shell.run(f"sleep {seconds}", timeout=seconds + 60)
    t1, c1 = time.monotonic(), sum(map(int, shell.run(stat).split()))
    rss = dict(l.split(":") for l in shell.run(f"grep -E 'VmRSS|VmHWM' /proc/{pid}/status").splitlines() if ":" in l)
    return 100 * (c1 - c0) / hz / (t1 - t0), rss["VmRSS"].strip(), first


def prototype(src, work, shell, seconds):
    proto = os.path.join(work, "kms-dumb")
    subprocess.run(f"cc -O2 -o {proto} {src}/tools/kms-dumb/kms-dumb.c $(pkg-config --cflags --libs libdrm)",
                   shell=True, check=True)
    with open(proto, "rb") as f:
        encoded = base64.encodebytes(f.read()).decode()
    shell.run("base64 -d > /tmp/kms-dumb <<'END'\n" + encoded + "END\nchmod +x /tmp/kms-dumb")
    return shell.run(f"systemctl stop m74clcd; /tmp/kms-dumb {seconds}", timeout=seconds + 60).strip()


def display_cost(src, build, arch, seconds):
    """The display's VmRSS and VmHWM (kB) and its CPU (% of one emulated core)
    while m74sim plays the tour at 20 frames a second, in the kiosk machine
    of `arch`."""
    machine = k.MACHINES[arch]
    k.SLOW = machine["slow"]
    cache = k.image_cache(build, arch)
    work = tempfile.mkdtemp(prefix="kiosk-cost.", dir=build)
    qemu = ctl = None
    try:
        qemu, qmp, pty, shell = k.boot(cache, work, build, "", machine["card"], arch)
        ctl = k.Controller(os.path.join(build, "m74sim"), os.path.join(src, "scenarios", "tour.m74"), pty, work)
        shell.wait_text("kiosk-shell-ready", k.BOOT_TIMEOUT)
        k.wait_for("the display", lambda: shell.value("MainPID") != "0" and
                   shell.run("ls /proc/$(systemctl show -p MainPID --value m74clcd)/fd -l 2>/dev/null "
                             "| grep -c dri").strip() not in ("", "0"), k.BOOT_TIMEOUT)
        k.wait_for("a panel report", lambda: any("report" in l for l in ctl.lines()), k.STEP_TIMEOUT)
        pid = shell.value("MainPID")
        stat = f"cut -d' ' -f14,15 /proc/{pid}/stat"
        hz = int(shell.run("getconf CLK_TCK").strip())
        t0, c0 = time.monotonic(), sum(map(int, shell.run(stat).split()))
        shell.run(f"sleep {seconds}", timeout=seconds + 60)
        t1, c1 = time.monotonic(), sum(map(int, shell.run(stat).split()))
        rss = shell.run(f"grep -E 'VmRSS|VmHWM' /proc/{pid}/status").split()
        qmp.run("quit")
        k.SLOW = 1
        return {"VmHWM": int(rss[1]), "VmRSS": int(rss[4]), "cpu": 100 * (c1 - c0) / hz / (t1 - t0)}
    finally:
        if ctl:
            ctl.stop()
        if qemu and qemu.poll() is None:
            qemu.kill()
        if qemu:
            qemu.wait()
        shutil.rmtree(work, ignore_errors=True)


def arm64_beside_amd64(src, build, seconds):
    got = {arch: display_cost(src, build, arch, seconds) for arch in ("amd64", "arm64")}
    a, b = got["amd64"], got["arm64"]
    print(f"| the display, tour at 20 frames/s, {seconds} s | amd64 | arm64 / amd64 |")
    print("| --- | --- | --- |")
    print(f"| CPU | 1 | {b['cpu'] / a['cpu']:.2f} |")
    print(f"| resident memory (VmRSS) | 1 | {b['VmRSS'] / a['VmRSS']:.2f} |")
    print(f"| peak resident memory (VmHWM) | 1 | {b['VmHWM'] / a['VmHWM']:.2f} |")


def main():
    if sys.argv[1:2] == ["--arm64"]:
        src, build = sys.argv[2:4]
        arm64_beside_amd64(src, build, int(sys.argv[4]) if len(sys.argv) > 4 else 30)
        return
    src, build = sys.argv[1:3]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    debs = glob.glob(os.path.join(build, "package-test", "build", "package", "m74clcd_*.deb"))
    if not debs:
        raise SystemExit("kiosk-cost: no package; run the kiosk test first (ctest -R kiosk)")
    deb = os.path.abspath(debs[0])
    for what, how, n, mib in disk(deb, os.path.join(build, "kiosk-image")):
        print(f"disk: {what}, {how}: {n} packages, {mib:.1f} MiB")

    cache = comparison_image(src, build, deb)
    work = tempfile.mkdtemp(prefix="kiosk-cost.", dir=build)
    qemu = ctl = None
    try:
        scenario = os.path.join(src, "tools", "kiosk-cost.m74")
        expect_png = os.path.join(work, "expect.png")
        subprocess.run([os.path.join(build, "m74render"), "-o", expect_png, "--scenario", scenario], check=True)
        steady = steady_pixels(k.read_png_rgb(expect_png))
        qemu, qmp, pty, shell = k.boot(cache, work, build, append="")
        ctl = k.Controller(os.path.join(build, "m74sim"), scenario, pty, work)
        shell.wait_text("kiosk-shell-ready", k.BOOT_TIMEOUT)
        c.wait_for("the display", lambda: picture_up(qmp, work, steady), timeout=k.BOOT_TIMEOUT)
        print("| | CPU, % of one emulated core | resident | service start to first picture |")
        print("|---|---|---|---|")
        for name, settings in WAYS:
            cpu, rss, first = measure(qmp, shell, work, steady, settings, seconds)
            print(f"| {name} | {cpu:.1f} | {rss} | {first:.1f} s |", flush=True)
        print(prototype(src, work, shell, seconds))
        qmp.run("quit")
    finally:
        if ctl:
            ctl.stop()
        if qemu and qemu.poll() is None:
            qemu.kill()
        if qemu:
            qemu.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
