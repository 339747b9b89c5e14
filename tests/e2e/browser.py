"""Loads a page in headless Chromium and reports what the browser made of it, over the DevTools
protocol on a pipe (no port, no network). The browser is found on PATH as chromium.

  browser.py tables URL on|off    the text of every table cell, a line a row: "ID,cell,cell..."
                                  as the browser's DOM holds it, with scripts on or off; then
                                  "requests N", the requests the page made beyond itself, and with
                                  scripts on "ran SCRIPT-ELEMENTS IMG-ELEMENTS FLAG" from the page
  browser.py screenshot URL OUT.png WIDTH HEIGHT
                                  the top of the page as a PNG, then "colours N" and the
                                  colours that cover at least one pixel in a thousand
"""
import base64
import json
import os
import select
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TIMEOUT = 60


class Browser:
    def __init__(self):
        self.profile = tempfile.TemporaryDirectory()
        to_chromium, self.commands = os.pipe()
        self.replies, from_chromium = os.pipe()

        def on_fds_3_and_4():
            # The pipe ends that Chromium reads commands from and writes replies to.
            os.dup2(os.dup(to_chromium), 3)
            os.dup2(os.dup(from_chromium), 4)

        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--remote-debugging-pipe",
                 f"--user-data-dir={self.profile.name}"]
        if os.getuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses root without it
        self.process = subprocess.Popen(["chromium", *flags], preexec_fn=on_fds_3_and_4,
                                        pass_fds=(3, 4), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_chromium)
        os.close(from_chromium)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def close(self):
        try:
            self.send("Browser.close")
        except (OSError, RuntimeError):
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.profile.cleanup()

    def _message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.replies], [], [], left)[0]:
                raise RuntimeError("Chromium did not answer in time")
            chunk = os.read(self.replies, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        command = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        os.write(self.commands, json.dumps(command).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            message = self._message(deadline)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]
            self.events.append(message)

    def wait_for(self, method, session):
        deadline = time.monotonic() + TIMEOUT
        while True:
            for event in self.events:
                if event.get("method") == method and event.get("sessionId") == session:
                    self.events.remove(event)
                    return event
            self.events.append(self._message(deadline))

    def open(self, url, scripts, width=1000, height=800):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})
        session = session["sessionId"]
        self.send("Page.enable", session=session)
        self.send("Network.enable", session=session)
        self.send("Emulation.setScriptExecutionDisabled", {"value": not scripts}, session)
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
                  session)
        self.events.clear()
        self.send("Page.navigate", {"url": url}, session)
        self.wait_for("Page.loadEventFired", session)
        return session

    def requests(self, session):
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == "Network.requestWillBeSent" and e.get("sessionId") == session]


def cell_rows(node, table=None, rows=None):
    """The rows of every table under `node`: (table id, [cell texts])."""
    rows = [] if rows is None else rows
    name = node.get("nodeName")
    attributes = node.get("attributes", [])
    if name == "TABLE":
        table = dict(zip(attributes[::2], attributes[1::2])).get("id", "")
    if name == "TR":
        cells = [node_text(c) for c in node.get("children", []) if c.get("nodeName") in ("TD", "TH")]
        rows.append((table, cells))
        return rows
    for child in node.get("children", []):
        cell_rows(child, table, rows)
    return rows


def node_text(node):
    if node.get("nodeType") == 3:
        return node.get("nodeValue", "")
    return "".join(node_text(c) for c in node.get("children", []))


def tables(url, scripts):
    browser = Browser()
    try:
        session = browser.open(url, scripts)
        root = browser.send("DOM.getDocument", {"depth": -1}, session)["root"]
        for table, cells in cell_rows(root):
            print(",".join([table, *cells]))
        print("requests", len([u for u in browser.requests(session) if u != url]))
        if scripts:
            probe = ("[document.querySelectorAll('script').length,"
                     " document.querySelectorAll('img').length, String(window.kdwRan)].join(' ')")
            value = browser.send("Runtime.evaluate", {"expression": probe, "returnByValue": True},
                                 session)["result"]["value"]
            print("ran", value)
    finally:
        browser.close()


def png_pixels(data):
    """The pixels of an 8-bit RGB or RGBA PNG without interlacing, as bytes a pixel."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("no PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(f"a PNG of depth {depth}, colour type {colour}, interlace {interlace}")
    size = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * size
    previous, pixels = bytearray(stride), []
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        unfilter(kind, line, previous, size)
        pixels.extend(bytes(line[x:x + size]) for x in range(0, stride, size))
        previous = line
    return pixels


def unfilter(kind, line, previous, size):
    for i in range(len(line)):
        left = line[i - size] if i >= size else 0
        up = previous[i]
        if kind == 1:
            line[i] = (line[i] + left) & 0xFF
        elif kind == 2:
            line[i] = (line[i] + up) & 0xFF
        elif kind == 3:
            line[i] = (line[i] + (left + up) // 2) & 0xFF
        elif kind == 4:
            corner = previous[i - size] if i >= size else 0
            guess = left + up - corner
            a, b, c = abs(guess - left), abs(guess - up), abs(guess - corner)
            line[i] = (line[i] + (left if a <= b and a <= c else up if b <= c else corner)) & 0xFF


def screenshot(url, out, width, height):
    browser = Browser()
    try:
        session = browser.open(url, False, width, height)
        shot = browser.send("Page.captureScreenshot", {"format": "png"}, session)
    finally:
        browser.close()
    data = base64.b64decode(shot["data"])
    with open(out, "wb") as f:
        f.write(data)
    counts = {}
    pixels = png_pixels(data)
    for p in pixels:
        counts[p[:3]] = counts.get(p[:3], 0) + 1
    print("colours", len(counts))
    for colour, n in sorted(counts.items(), key=lambda item: -item[1]):
        if n * 1000 >= len(pixels):
            print("#" + colour.hex())


def main():
    if sys.argv[1] == "tables":
        tables(sys.argv[2], sys.argv[3] == "on")
    elif sys.argv[1] == "screenshot":
        screenshot(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    else:
        sys.exit(f"unknown command {sys.argv[1]}")


main()
