#!/usr/bin/env python3
"""The documents, tried as a reader would.

  docs_test.py links ROOT [ROOT...]   every relative link and anchor of every
                                      Markdown file under each ROOT resolves
  docs_test.py recipes SOURCE BUILD   the marked shell recipes of the README and
                                      docs/ run as written (status 77: no
                                      namespaces here to run them in)
  docs_test.py reference SOURCE       every variable the display reads is in
                                      the settings file, the man page and
                                      docs/kiosk.md; the drop-ins set only those

A recipe is a ```sh block with an HTML comment on the line before it:
  <!-- recipe -->                     run to its end; status 0
  <!-- recipe: until CHECK -->        started; CHECK (a shell command) run in
                                      the same folder until it succeeds; then
                                      the recipe is stopped. It must not end first
  <!-- recipe broker: until CHECK --> the same, an MQTT broker on localhost first
Each document's recipes run in order in one scratch folder under TMPDIR
holding `build` and `scenarios`, each in a /tmp and a network of its own.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!-- recipe( broker)?(?:: until (.+))? -->$")
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
SKIP_DIRS = {".git", "corpus", "regressions", "node_modules"}
# Deadline of one recipe's CHECK, against a hang only: a recipe that works
# passes its check within seconds.
CHECK_TRIES = 900   # tries 0.1 s apart


def fail(msg):
    print("docs_test: " + msg, file=sys.stderr)
    return 1


def markdown_lines(path):
    """The lines of a Markdown file outside its fenced code blocks."""
    out, fenced = [], False
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if not fenced:
                out.append((n, line))
    return out


def slug(heading):
    """The anchor GitHub gives a heading."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors(path):
    seen, out = {}, set()
    for _, line in markdown_lines(path):
        m = HEADING.match(line)
        if not m:
            continue
        s = slug(m.group(2))
        k = seen.get(s, 0)
        seen[s] = k + 1
        out.add(s if k == 0 else "%s-%d" % (s, k))
    return out


def markdown_files(root):
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build"))
        for f in sorted(files):
            if f.endswith(".md"):
                yield os.path.join(top, f)


def check_links(roots):
    bad, count = [], 0
    for root in roots:
        files = list(markdown_files(root))
        if not files:
            bad.append("%s: no Markdown files" % root)
        for md in files:
            for n, line in markdown_lines(md):
                for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
                    if re.match(r"^[a-z]+:", target):
                        continue   # http:, https:, mailto:
                    count += 1
                    path, _, anchor = target.partition("#")
                    dest = os.path.normpath(os.path.join(os.path.dirname(md), path)) if path else md
                    where = "%s:%d: %s" % (os.path.relpath(md, root), n, target)
                    if not os.path.exists(dest):
                        bad.append(where + ": no such file")
                    elif anchor and (not dest.endswith(".md") or anchor not in anchors(dest)):
                        bad.append(where + ": no such heading")
    for b in bad:
        print("docs_test: " + b, file=sys.stderr)
    if bad:
        return 1
    if count == 0:
        return fail("no links found")
    print("docs_test: %d links resolve in %s" % (count, ", ".join(roots)))
    return 0


def recipes_of(path):
    """(line, broker, check, text) of every marked recipe; a marker that is not
    one of the forms above is an error."""
    lines = open(path, encoding="utf-8").read().split("\n")
    out = []
    for i, line in enumerate(lines):
        if not line.startswith("<!-- recipe"):
            continue
        m = MARKER.match(line)
        if not m or i + 1 >= len(lines) or lines[i + 1] != "```sh":
            raise ValueError("%s:%d: not a recipe marker followed by ```sh: %s" % (path, i + 1, line))
        end = lines.index("```", i + 2)
        out.append((i + 1, bool(m.group(1)), m.group(2), "\n".join(lines[i + 2:end]) + "\n"))
    return out


DRIVER = r"""
set -u
mount -t tmpfs tmpfs /tmp && ip link set lo up || exit 77
rm -f recipe.out recipe.status
if [ "$BROKER" = 1 ]; then
  # Run as the namespace's root (the caller), not the broker's own user.
  printf 'listener 1883\nallow_anonymous true\npersistence false\nuser root\n' > broker.conf
  mosquitto -c broker.conf > broker.log 2>&1 &
  broker=$!
  tries=0
  until mosquitto_pub -h localhost -t docs-test -m up 2> /dev/null; do
    tries=$((tries + 1)); [ $tries -lt 300 ] || { echo "no broker"; cat broker.log; exit 1; }
    sleep 0.1
  done
fi
status=0
if [ -z "$CHECK" ]; then
  bash -e recipe.sh > recipe.out 2>&1 || status=$?
  [ $status -eq 0 ] || echo "the recipe ended with status $status"
else
  setsid bash -c 'bash -e recipe.sh; echo $? > recipe.status' > recipe.out 2>&1 < /dev/null &
  group=$!
  status=1
  for _ in $(seq "$TRIES"); do
    if bash -c "$CHECK" > /dev/null 2>&1; then status=0; break; fi
    if [ -e recipe.status ]; then echo "the recipe ended (status $(cat recipe.status)) before: $CHECK"; break; fi
    sleep 0.1
  done
  [ $status -eq 0 ] || [ -e recipe.status ] || echo "never true: $CHECK"
  kill -TERM -- -$group 2> /dev/null
  for _ in $(seq 100); do pgrep -g $group > /dev/null || break; sleep 0.1; done
  kill -KILL -- -$group 2> /dev/null
  wait $group 2> /dev/null
fi
[ "$BROKER" = 1 ] && { kill $broker; wait $broker; }
if [ $status -ne 0 ]; then echo "--- its output:"; cat recipe.out; fi
exit $status
"""


def run_recipes(src, build):
    docs = [os.path.join(src, "README.md")] + sorted(
        os.path.join(src, "docs", f) for f in os.listdir(os.path.join(src, "docs")) if f.endswith(".md"))
    if subprocess.run(["unshare", "-rmn", "sh", "-c", "mount -t tmpfs tmpfs /tmp && ip link set lo up"],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        print("docs_test: no user, mount and network namespaces here (unshare -rmn); recipes not run")
        return 77
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("M74CLCD_") and k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env["SDL_VIDEODRIVER"] = "dummy"
    failed, ran = 0, 0
    for doc in docs:
        try:
            recipes = recipes_of(doc)
        except ValueError as e:
            print("docs_test: %s" % e, file=sys.stderr)
            failed += 1
            continue
        if not recipes:
            continue
        scratch = tempfile.mkdtemp(prefix="docs-", dir=os.environ.get("TMPDIR"))
        try:
            os.symlink(os.path.abspath(build), os.path.join(scratch, "build"))
            shutil.copytree(os.path.join(src, "scenarios"), os.path.join(scratch, "scenarios"))
            for line, broker, check, text in recipes:
                with open(os.path.join(scratch, "recipe.sh"), "w") as f:
                    f.write(text)
                run_env = dict(env, BROKER="1" if broker else "0", CHECK=check or "", TRIES=str(CHECK_TRIES))
                r = subprocess.run(["unshare", "-rmn", "bash", "-c", DRIVER], cwd=scratch, env=run_env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                where = "%s:%d" % (os.path.relpath(doc, src), line)
                ran += 1
                if r.returncode != 0:
                    failed += 1
                    print("docs_test: %s: the recipe failed:\n%s%s" % (where, text, r.stdout), file=sys.stderr)
                else:
                    print("docs_test: %s: ok" % where)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    if ran < 10:
        return fail("only %d recipes found; are their markers right?" % ran)
    return 1 if failed else 0


def check_reference(src):
    read = set()
    for top, _, files in os.walk(os.path.join(src, "src")):
        for f in files:
            if f.endswith((".cpp", ".h")):
                read |= set(re.findall(r'"(M74CLCD_[A-Z0-9_]+)"', open(os.path.join(top, f)).read()))
    if len(read) < 10:
        return fail("found only %d variables the display reads: %s" % (len(read), sorted(read)))
    default = open(os.path.join(src, "packaging", "m74clcd.default")).read()
    man = open(os.path.join(src, "docs", "man", "m74clcd.1.in")).read().replace("\\", "")
    kiosk = open(os.path.join(src, "docs", "kiosk.md")).read()
    # What the unit sets itself is changed in a drop-in, not in the settings file.
    unit = open(os.path.join(src, "packaging", "m74clcd.service.in")).read()
    by_unit = set(re.findall(r"\b(M74CLCD_[A-Z0-9_]+)=", " ".join(re.findall(r"^Environment=(.*)$", unit, re.M))))
    bad = []
    in_default = set(re.findall(r"^#?(M74CLCD_[A-Z0-9_]+)=", default, re.M))
    for v in sorted(read):
        if v not in by_unit and v not in in_default:
            bad.append("packaging/m74clcd.default does not list %s" % v)
        if v not in man:
            bad.append("m74clcd(1) does not name %s" % v)
        if "`%s`" % v not in kiosk:
            bad.append("docs/kiosk.md does not name %s" % v)
    known = read | {"M74CLCD_PORT"}
    for v in sorted(in_default - known):
        bad.append("packaging/m74clcd.default sets %s, which nothing reads" % v)
    examples = os.path.join(src, "examples")
    for f in sorted(os.listdir(examples)):
        if not f.endswith(".conf"):
            continue
        text = open(os.path.join(examples, f)).read()
        if "\n[Service]\n" not in text:
            bad.append("examples/%s has no [Service] section" % f)
        for v in re.findall(r"^Environment=(M74CLCD_[A-Z0-9_]+)=", text, re.M):
            if v not in known:
                bad.append("examples/%s sets %s, which nothing reads" % (f, v))
        if f not in kiosk:
            bad.append("docs/kiosk.md does not name examples/%s" % f)
    for b in bad:
        print("docs_test: " + b, file=sys.stderr)
    if bad:
        return 1
    print("docs_test: %d variables in the settings file, the man page and docs/kiosk.md" % len(read))
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "links":
        return check_links(argv[2:])
    if len(argv) == 4 and argv[1] == "recipes":
        return run_recipes(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "reference":
        return check_reference(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
