#!/usr/bin/env python3
"""What the console kiosk costs on a minimal Debian 12, measured in the kiosk
test's virtual machine (tests/kiosk; run that test once first, it makes the
machine's image under BUILD_DIR/kiosk-image).

Disk: the installed size of the packages that only the GL stack brings in
(the closure of libegl1, libgles2 and libgl1-mesa-dri less the closure of the
package's other dependencies and the base system), and of libdrm2, all a
KMS backend of dumb buffers would need (SDL already depends on it).
Memory and CPU: the display's resident size and its CPU time over SECONDS
while m74sim plays the tour at 20 frames a second; then, in the same machine,
those of tools/kms-dumb (a dumb-buffer prototype changing its whole picture
20 times a second: a lower bound of a backend without GL).
The machine is emulated in software (qemu TCG): CPU figures are far above
those of real hardware, and are to be compared with each other only.

With --arm64, instead: the display's resident memory and CPU time in the
amd64 machine and then in the arm64 board of the kiosk test (run
`ctest -R kiosk` first, for both images), in one run, each as the same
measurement above, printed as a table with arm64's figures as ratios to
amd64's (both machines are emulated: only the ratios mean anything).

  kiosk-cost.py SOURCE_DIR BUILD_DIR [SECONDS]
  kiosk-cost.py --arm64 SOURCE_DIR BUILD_DIR [SECONDS]
"""
import os
import base64
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "kiosk"))
import kiosk_test as k  # noqa: E402

GL = "libegl1 libgles2 libgl1-mesa-dri"
CLOSURE = ("apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts "
           "--no-breaks --no-replaces --no-enhances {} | grep -v '^ ' | sort -u")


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
    cache = os.path.join(build, "kiosk-image")
    work = tempfile.mkdtemp(prefix="kiosk-cost.", dir=build)
    qemu = ctl = None
    try:
        qemu, qmp, pty, shell = k.boot(cache, work, build, append="")
        ctl = k.Controller(os.path.join(build, "m74sim"), os.path.join(src, "scenarios", "tour.m74"), pty, work)
        shell.wait_text("kiosk-shell-ready", k.BOOT_TIMEOUT)

        others = shell.run("dpkg-query -W -f '${Depends}' m74clcd | tr ',' '\\n' | sed 's/(.*//; s/|.*//' "
                           f"| tr -d ' ' | grep -vxE '{GL.replace(' ', '|')}' | tr '\\n' ' '").strip()
        gl = set(shell.run(CLOSURE.format(GL)).split())
        rest = set(shell.run(CLOSURE.format(others)).split())
        deps = set(shell.run(CLOSURE.format("m74clcd")).split())
        installed = set(shell.run("dpkg-query -W -f '${Package}\\n'").split())
        base = installed - deps
        only_gl = sorted(gl - rest - base)
        sizes = dict(l.split()[::-1] for l in shell.run(
            "dpkg-query -W -f '${Installed-Size} ${Package}\\n'").splitlines() if l.strip())
        gl_kib = sum(int(sizes.get(p, 0)) for p in only_gl)
        print(f"disk: the GL stack adds {len(only_gl)} packages, {gl_kib / 1024:.1f} MiB installed: "
              + " ".join(only_gl))
        print(f"disk: libdrm2 {int(sizes['libdrm2']) / 1024:.1f} MiB, already in libsdl2-2.0-0's Depends")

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
        print(f"memory: {rss[0]} {rss[1]} kB, {rss[3]} {rss[4]} kB")
        print(f"cpu: {100 * (c1 - c0) / hz / (t1 - t0):.1f} % of one emulated core over {t1 - t0:.0f} s "
              "at 20 frames/s (the tour)")

        proto = os.path.join(work, "kms-dumb")
        subprocess.run(f"cc -O2 -o {proto} {src}/tools/kms-dumb/kms-dumb.c $(pkg-config --cflags --libs libdrm)",
                       shell=True, check=True)
        with open(proto, "rb") as f:
            encoded = base64.encodebytes(f.read()).decode()
        shell.run("base64 -d > /tmp/kms-dumb <<'END'\n" + encoded + "END\nchmod +x /tmp/kms-dumb")
        print(shell.run(f"systemctl stop m74clcd; /tmp/kms-dumb {seconds}", timeout=seconds + 60).strip())
        print(shell.run("grep -E 'VmRSS' /proc/self/status").strip() + " (the shell's grep, for scale)")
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
