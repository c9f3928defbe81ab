#!/usr/bin/env python3
"""Drives a headless Chromium through its DevTools protocol for the web view's
tests, over --remote-debugging-pipe (descriptors 3 and 4: no TCP port).

    cdp.py PROFILE_DIR [--ignore-certificate-errors]

reads one command a line on standard input and answers each with one line,
"ok JSON" or "error TEXT":

    size W H              the page's viewport, W x H CSS pixels at scale 1
    header NAME VALUE     an extra request header on every request (e.g. a login)
    goto URL              loads URL; answers with the HTTP status of the page
    eval EXPRESSION       its value (promises awaited), as JSON
    shot PATH [X Y W H]   a PNG screenshot of the viewport or of a part of it
    save PATH EXPRESSION  writes the data: URL the expression gives (a canvas's
                          toDataURL()) to PATH, decoded
    quit

Chromium ends with the driver, whatever ends the driver's input.
"""
import base64
import json
import os
import select
import subprocess
import sys
import time

TIMEOUT_S = 20  # for any one answer from the browser
CHROMIUM = "/usr/bin/chromium"


class Browser:
    def __init__(self, profile, extra):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()
        args = [CHROMIUM, "--headless", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run",
                "--no-default-browser-check", "--disable-extensions", "--mute-audio",
                "--password-store=basic", "--user-data-dir=" + profile,
                "--remote-debugging-pipe"] + extra
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        args.append("about:blank")

        def descriptors():
            os.dup2(to_chrome_r, 3)
            os.dup2(from_chrome_w, 4)

        os.makedirs(profile, exist_ok=True)
        log = open(os.path.join(profile, "chromium.log"), "wb")
        # Chromium leaves folders of its own in TMPDIR: keep them in the profile.
        scratch = os.path.join(profile, "tmp")
        os.makedirs(scratch, exist_ok=True)
        env = dict(os.environ, TMPDIR=scratch)
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env,
                                     preexec_fn=descriptors, pass_fds=(3, 4),
                                     close_fds=True)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable")
        self.call("Network.enable")

    def send(self, method, params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        return self.next_id

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_chrome], [], [], left)[0]:
                raise RuntimeError("no answer from the browser")
            chunk = os.read(self.from_chrome, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser has gone")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None):
        wanted = self.send(method, params)
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            m = self.receive(deadline)
            if m.get("id") == wanted:
                if "error" in m:
                    raise RuntimeError(m["error"].get("message", str(m["error"])))
                return m.get("result", {})
            if "method" in m:
                self.events.append(m)

    def wait_event(self, method, deadline, check=lambda p: True):
        while True:
            for i, m in enumerate(self.events):
                if m["method"] == method and check(m.get("params", {})):
                    del self.events[i]
                    return m.get("params", {})
            self.events.append(self.receive(deadline))

    def goto(self, url):
        self.events.clear()
        frame = self.call("Page.navigate", {"url": url})
        deadline = time.monotonic() + TIMEOUT_S
        if frame.get("errorText"):
            # A refusal that ends the navigation (a login asked for, which a
            # headless browser cannot give) still has its answer's status.
            for m in self.events:
                p = m.get("params", {})
                if m["method"] == "Network.responseReceived" and p.get("type") == "Document":
                    return p["response"]["status"]
            raise RuntimeError(frame["errorText"])
        document = self.wait_event("Network.responseReceived", deadline,
                                   lambda p: p.get("type") == "Document")
        self.wait_event("Page.loadEventFired", deadline)
        return document["response"]["status"]

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                           "returnByValue": True})
        if "exceptionDetails" in r:
            raise RuntimeError(r["exceptionDetails"].get("exception", {}).get(
                "description", r["exceptionDetails"].get("text", "exception")))
        return r["result"].get("value")

    def shot(self, path, clip):
        params = {"format": "png"}
        if clip:
            x, y, w, h = (float(v) for v in clip)
            params["clip"] = {"x": x, "y": y, "width": w, "height": h, "scale": 1}
        data = self.call("Page.captureScreenshot", params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.proc.terminate()
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def answer(browser, line):
    verb, _, rest = line.partition(" ")
    if verb == "size":
        w, h = (int(v) for v in rest.split())
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": False})
        return None
    if verb == "header":
        name, _, value = rest.partition(" ")
        browser.call("Network.setExtraHTTPHeaders", {"headers": {name: value}})
        return None
    if verb == "goto":
        return browser.goto(rest)
    if verb == "eval":
        return browser.evaluate(rest)
    if verb == "shot":
        parts = rest.split()
        browser.shot(parts[0], parts[1:5])
        return None
    if verb == "save":
        path, _, expression = rest.partition(" ")
        url = browser.evaluate(expression)
        with open(path, "wb") as f:
            f.write(base64.b64decode(url.split(",", 1)[1]))
        return None
    raise RuntimeError("unknown command " + verb)


def main():
    profile = sys.argv[1]
    browser = Browser(profile, sys.argv[2:])
    try:
        print("ok ready", flush=True)
        for line in sys.stdin:
            line = line.rstrip("\n")
            if line == "quit":
                break
            try:
                print("ok " + json.dumps(answer(browser, line)), flush=True)
            except Exception as e:  # one command failed: the test says which
                print("error " + str(e).replace("\n", " "), flush=True)
    finally:
        browser.close()


if __name__ == "__main__":
    main()
