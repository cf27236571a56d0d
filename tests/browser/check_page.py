"""Loads an interactive chart page in headless Chromium and checks it as a
person would use it: the page loads without script errors, its panels and
the overview fit a 1400 x 900 window, every panel shows each of its series
in the series' own colour (and the period panels their trust shading), the
time ticks follow the static charts' rule and stay on their bars while the
page is panned, the mouse wheel zooms in (the visible range shrinks), a
drag pans (the range moves), the one read-out shows the newest bar's
values (open, high, low, close in that order, and the trust state), then
those of the bar under the pointer (the pointer's level drawn in its own
panel alone), the value labels fit their room, the same in every panel,
zoomed ticks have as many decimals each, and at a narrow width nothing runs
past the window's right edge.

    python3 check_page.py CHROMIUM PAGE.html SCREENSHOT.png [WINDOW.svg N]

With WINDOW.svg, the host's static chart of the page's last N bars, the
page's tick rule must give the static chart's time labels on those bars.

Chromium is driven through its DevTools protocol over a pipe
(--remote-debugging-pipe: JSON messages ended by a NUL byte on descriptors
3 and 4), so the test needs nothing but Python's standard library.
"""

import base64
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WIDTH, HEIGHT = 1400, 900
NARROW = 420


class Browser:
    def __init__(self, chromium):
        to_child, self._commands = os.pipe()
        self._replies, from_child = os.pipe()

        def descriptors():
            os.dup2(to_child, 3)
            os.dup2(from_child, 4)

        self._profile = tempfile.TemporaryDirectory()
        self._process = subprocess.Popen(
            [chromium, "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
             "--disable-gpu", "--no-first-run", "--disable-extensions",
             "--user-data-dir=" + self._profile.name, "about:blank"],
            pass_fds=(3, 4), preexec_fn=descriptors,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child)
        os.close(from_child)
        self._buffer = b""
        self._next = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._commands)
        os.close(self._replies)
        self._profile.cleanup()

    def _read(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from Chromium")
            chunk = os.read(self._replies, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium closed its pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=60):
        self._next += 1
        message = {"id": self._next, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read(deadline)
            if reply.get("id") == self._next:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method, timeout=60):
        deadline = time.monotonic() + timeout
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            event = self._read(deadline)
            if event.get("method") == method:
                return event
            self.events.append(event)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")


def decode_png(data):
    """The rows of an 8-bit RGB or RGBA PNG, as lists of (r, g, b)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, chunks, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        at += 12 + length
    width, height, depth, color, _, _, interlace = header
    assert depth == 8 and color in (2, 6) and interlace == 0, f"unexpected PNG {header}"
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(chunks)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return rows


def colors_in(rows, box):
    """The distinct colours in a box (x, y, width, height) of the image."""
    x0, y0, w, h = (int(round(v)) for v in box)
    seen = set()
    for row in rows[max(0, y0):max(0, y0 + h)]:
        seen.update(row[max(0, x0):max(0, x0 + w)])
    return seen


def near(color, hex_color, tolerance=24):
    want = tuple(int(hex_color[i:i + 2], 16) for i in (1, 3, 5))
    return all(abs(a - b) <= tolerance for a, b in zip(color, want))


def faded(hex_color, under_hex, alpha=0.55):
    """A colour drawn at `alpha` over another, as the page fades a line."""
    a = [int(hex_color[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(under_hex[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(alpha * x + (1 - alpha) * y):02x}" for x, y in zip(a, b))


def pixels_of(rows, box, hex_color, tolerance=24):
    """How many pixels of a box are (nearly) of a colour."""
    x0, y0, w, h = (int(round(v)) for v in box)
    return sum(1 for row in rows[max(0, y0):max(0, y0 + h)]
               for c in row[max(0, x0):max(0, x0 + w)] if near(c, hex_color, tolerance))


def main():
    chromium, page, screenshot = sys.argv[1:4]
    window = (sys.argv[4], int(sys.argv[5])) if len(sys.argv) > 5 else None
    failures = []
    browser = Browser(chromium)
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        browser.session = browser.call("Target.attachToTarget",
                                       {"targetId": target, "flatten": True}, session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            browser.call(domain + ".enable")
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False})
        browser.call("Page.navigate", {"url": "file://" + os.path.abspath(page)})
        browser.wait_for("Page.loadEventFired", timeout=120)

        ready = browser.evaluate("!!(window.cycleChart && window.cycleChart.ready)")
        if not ready:
            failures.append("the page did not finish drawing (window.cycleChart.ready is not set)")

        # In the window: the panels share its height, the overview in view.
        shot = browser.call("Page.captureScreenshot", {"format": "png"})
        with open(screenshot.replace(".png", "-window.png"), "wb") as out:
            out.write(base64.b64decode(shot["data"]))
        overview_bottom = browser.evaluate(
            "document.querySelector('#overview .u-over').getBoundingClientRect().bottom")
        if overview_bottom > HEIGHT:
            failures.append(f"the overview ends at {overview_bottom:.0f} pixels, below the {HEIGHT}-pixel window")

        # The whole page on one screenshot: every panel, then the overview.
        page_height = browser.evaluate("document.documentElement.scrollHeight")
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": WIDTH, "height": page_height, "deviceScaleFactor": 1, "mobile": False})
        boxes = browser.evaluate("""
            Array.from(document.querySelectorAll('.panel .u-over, #overview .u-over')).map(e => {
              const r = e.getBoundingClientRect();
              return [r.left + window.scrollX, r.top + window.scrollY, r.width, r.height];
            })""")
        titles = browser.evaluate("Array.from(document.querySelectorAll('.panel h2')).map(e => e.textContent)")
        shot = browser.call("Page.captureScreenshot", {"format": "png"})
        png = base64.b64decode(shot["data"])
        with open(screenshot, "wb") as out:
            out.write(png)
        rows = decode_png(png)
        names = titles + ["overview"]
        if len(boxes) != len(names) or len(boxes) < 2:
            failures.append(f"expected a plot for each panel and the overview, found {len(boxes)}")
        # Each series in its own colour inside its own panel; the grid and
        # the shading have other colours, so a panel that draws no line fails.
        panels = browser.evaluate("""
            (() => { const m = JSON.parse(document.getElementById('chart-data').textContent);
              return m.panels.map(p => ({title: p.title, kind: p.kind, shaded: p.untrustedShaded,
                lines: p.series.filter(s => s.role === 'line').map(s => [s.name, s.color, !!s.faded])}))
                .concat([{untrusted: (m.untrusted || []).length, palette: m.style.palette}]); })()""")
        meta = panels.pop()
        for panel, box in zip(panels, boxes):
            for name, color, fades in panel["lines"]:
                # A line faded where the cycle is not to be trusted: plain,
                # or faded over the trust shading.
                count = pixels_of(rows, box, color)
                if fades:
                    count += pixels_of(rows, box, faded(color, meta["palette"]["untrusted"]), 12)
                if count < 20:
                    failures.append(f"panel '{panel['title']}': {name} not drawn in {color} ({count} pixels)")
            if panel["shaded"] and meta["untrusted"]:
                count = pixels_of(rows, box, meta["palette"]["untrusted"], 2)
                if count < 20:
                    failures.append(f"panel '{panel['title']}': no trust shading ({count} pixels)")

        # The page's time ticks over every bar are the static chart's.
        mismatch = browser.evaluate("""
            (() => { const m = JSON.parse(document.getElementById('chart-data').textContent);
              const t = window.cycleChart.timeTicks(-0.5, m.bars - 0.5, m.timeTicks.wanted);
              const same = JSON.stringify(t.ticks) === JSON.stringify(m.timeTicks.bar) &&
                           JSON.stringify(t.labels) === JSON.stringify(m.timeTicks.label);
              return same ? null : {page: [t.ticks.slice(0, 8), t.labels.slice(0, 8)],
                                    chart: [m.timeTicks.bar.slice(0, 8), m.timeTicks.label.slice(0, 8)]}; })()""")
        if mismatch:
            failures.append(f"the page's time ticks differ from the static chart's: {mismatch}")

        # Panned by a fraction of a bar or by many bars, the ticks stay on
        # their bars wherever the windows overlap (at the same unit and step).
        moved = browser.evaluate("""
            (() => { const m = JSON.parse(document.getElementById('chart-data').textContent);
              const span = Math.max(20, Math.floor(m.bars / 3)), wanted = m.timeTicks.wanted, out = [];
              const seen = [0, 3.7, 17, 55.5, Math.floor(span / 2)].map((k) => {
                const a = k - 0.5, b = k + span;
                return Object.assign({ a: a, b: b }, window.cycleChart.timeTicks(a, b, wanted)); });
              for (const x of seen) for (const y of seen) {
                if (x.unit !== y.unit || x.step !== y.step) continue;
                const from = Math.max(x.a, y.a) + 1, to = Math.min(x.b, y.b);
                const inside = (t) => t.ticks.filter((bar) => bar >= from && bar <= to);
                if (JSON.stringify(inside(x)) !== JSON.stringify(inside(y))) out.push([x.a, y.a, inside(x), inside(y)]);
              }
              return out; })()""")
        if moved:
            failures.append(f"ticks move while the page is panned: {moved[:2]}")

        if window:
            # The static chart's labels: the texts on its time axis line.
            svg = open(window[0], encoding="utf-8").read()
            axis_y = max(float(y) for y in re.findall(r'<text x="[^"]+" y="([^"]+)" text-anchor="middle"', svg))
            static = re.findall(r'<text x="[^"]+" y="%s" text-anchor="middle"[^>]*>([^<]*)</text>' % re.escape(f"{axis_y:.1f}"), svg)
            # The same count of ticks asked of the page, as the static chart
            # asks for its plot's width.
            wanted = browser.evaluate(f"""
                (() => {{ const m = JSON.parse(document.getElementById('chart-data').textContent);
                  const width = {re.search(r'width="([0-9.]+)"', svg).group(1)} - 72 - m.style.metrics.right;
                  return Math.max(2, Math.floor(width / m.style.metrics.timeLabelPixels)); }})()""")
            zoomed_ticks = browser.evaluate(f"""
                (() => {{ const m = JSON.parse(document.getElementById('chart-data').textContent);
                  const t = window.cycleChart.timeTicks(m.bars - {window[1]}, m.bars - 1, {wanted});
                  // The window's first bar has no bar before it in the static chart.
                  return t.labels.filter((l, i) => t.ticks[i] !== m.bars - {window[1]}); }})()""")
            if zoomed_ticks != static:
                failures.append(f"on the last {window[1]} bars the page ticks {zoomed_ticks},"
                                f" the static chart {static}")

        # The read-out shows the newest bar before the pointer comes.
        newest = browser.evaluate("document.querySelector('#readout .when').textContent")
        last_label = browser.evaluate("""
            (() => { const m = JSON.parse(document.getElementById('chart-data').textContent);
              return m.time ? m.time.slice(m.time.lastIndexOf('\\n') + 1) : 'bar ' + (m.firstBar + m.bars); })()""")
        if newest != last_label:
            failures.append(f"the read-out shows '{newest}', not the newest bar '{last_label}'")

        # The price in the trader's order, then the series, then the trust.
        items = browser.evaluate("Array.from(document.querySelectorAll('#readout span')).map(v => v.textContent)")
        model = browser.evaluate("""
            (() => { const m = JSON.parse(document.getElementById('chart-data').textContent);
              return {candles: m.candles, trust: !!m.untrusted, barSeconds: m.barSeconds || null}; })()""")
        order = ["open", "high", "low", "close"] if model["candles"] else ["high", "low", "median"]
        if [item.split(" ")[0] for item in items[1:1 + len(order)]] != order:
            failures.append(f"the read-out's prices are not {order}: {items}")
        if model["trust"] and not any(item.startswith(("cycle ", "settling", "warm-up")) for item in items):
            failures.append(f"the read-out has no trust state: {items}")
        if any(item.count("trusted") > 1 for item in items):
            failures.append(f"the read-out's trust state says it twice: {items}")
        if model["barSeconds"] and not any(" bars \u2248 " in item for item in items):
            failures.append(f"the read-out gives no period in time: {items}")
        # A period at the longest the measure gives means that or longer.
        if any(re.match(r"(smooth|inst)-period (49\.[5-9]|50)", item) for item in items):
            failures.append(f"the read-out gives a period at the bound as a plain value: {items}")

        # Wheel over the first panel: the visible range shrinks.
        before = browser.evaluate("window.cycleChart.range.slice()")
        x, y, w, h = boxes[0]
        browser.call("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": x + w * 0.6, "y": y + h / 2,
                                                  "deltaX": 0, "deltaY": -400})
        time.sleep(0.3)
        zoomed = browser.evaluate("window.cycleChart.range.slice()")
        if not (zoomed[1] - zoomed[0] < 0.9 * (before[1] - before[0])):
            failures.append(f"the wheel did not zoom in: {before} -> {zoomed}")
        shown = browser.evaluate("window.cycleChart.plots[0].scales.x.max - window.cycleChart.plots[0].scales.x.min")
        if abs(shown - (zoomed[1] - zoomed[0])) > 1e-6:
            failures.append(f"the panel shows {shown} bars, not the zoomed range {zoomed}")

        # Drag to the right: the range moves to earlier bars.
        start, end = x + w * 0.7, x + w * 0.3
        browser.call("Input.dispatchMouseEvent", {"type": "mousePressed", "x": start, "y": y + h / 2,
                                                  "button": "left", "clickCount": 1})
        for step in range(1, 6):
            browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": start + (end - start) * step / 5,
                                                      "y": y + h / 2, "button": "left", "buttons": 1})
        browser.call("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": end, "y": y + h / 2,
                                                  "button": "left", "clickCount": 1})
        panned = browser.evaluate("window.cycleChart.range.slice()")
        if not (panned[0] > zoomed[0] + 1):
            failures.append(f"dragging left did not pan to later bars: {zoomed} -> {panned}")

        # Hover: the read-out follows the pointer, with a value per series.
        browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x + w / 2, "y": y + h / 2})
        time.sleep(0.2)
        hovered = browser.evaluate("""
            Array.from(document.querySelectorAll('#readout span')).map(v => v.textContent)""")
        if not hovered or hovered[0] == newest or any(v.strip() == "" for v in hovered):
            failures.append(f"the read-out does not follow the pointer: {hovered}")
        # Over the last panel, the pointer's level is drawn in that panel
        # alone: the others have scales of their own, where the same
        # value would mark another level.
        lx, ly, lw, lh = boxes[len(titles) - 1]
        browser.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": lx + lw / 2, "y": ly + lh / 2})
        time.sleep(0.2)
        stray = browser.evaluate("""
            window.cycleChart.plots.slice(0, -1).map((u, i) => [i, u.cursor.top, u.bbox.height / devicePixelRatio])
              .filter(([i, top, height]) => top >= 0 && top <= height).map(([i]) => i)""")
        if stray:
            failures.append(f"the pointer's level is drawn in panels {stray} as well as in the last one")
        # The page after these gestures, to look at.
        after = browser.call("Page.captureScreenshot", {"format": "png"})
        with open(screenshot.replace(".png", "-zoomed.png"), "wb") as out:
            out.write(base64.b64decode(after["data"]))
        # Every panel's value labels fit the room left of its plot, the
        # same room in every panel (their plots line up), zoomed or not.
        for view in ("zoomed", "whole"):
            if view == "whole":
                browser.evaluate("window.cycleChart.setView(-1e9, 1e9)")
            rooms = browser.evaluate("""
                (() => { const c = document.createElement('canvas').getContext('2d');
                  return window.cycleChart.plots.map((u) => { const a = u.axes[1];
                    c.font = a.font[0].replace(/[0-9.]+px/, (px) => parseFloat(px) / devicePixelRatio + 'px');
                    return [a._size, Math.max(0, ...(a._values || []).map((v) => c.measureText(v || '').width)),
                            a._values]; }); })()""")
            if len({room for room, _, _ in rooms}) > 1:
                failures.append(f"{view}, the panels' value labels have rooms of {[r for r, _, _ in rooms]} pixels")
            for room, widest, labels in rooms:
                if widest + 10 > room:
                    failures.append(f"{view}, value labels {labels} ({widest:.0f} pixels) do not fit {room} pixels")

        # Zoomed in to candlesticks, the price's legend says so.
        if model["candles"]:
            legend = browser.evaluate("""
                (() => { const bars = JSON.parse(document.getElementById('chart-data').textContent).bars;
                  window.cycleChart.setView(bars - 40.5, bars - 0.5);
                  return Array.from(document.querySelectorAll('.panel')[0].querySelectorAll('.legend'))
                    .filter(l => l.style.display !== 'none').map(l => l.textContent).join(' '); })()""")
            if "candlesticks" not in legend:
                failures.append(f"the price's legend does not say candlesticks when they are drawn: {legend}")
        # Zoomed in to a few bars, the price's ticks are refitted, each
        # with as many decimals (99.50, 99.75, 100.00).
        browser.evaluate("""(() => { const bars = JSON.parse(document.getElementById('chart-data').textContent).bars;
                                     window.cycleChart.setView(bars - 6.5, bars - 0.5); })()""")
        labels = browser.evaluate("window.cycleChart.plots[0].axes[1]._values")
        if len({len(v.split(".")[1]) if "." in v else 0 for v in labels or []}) > 1:
            failures.append(f"the zoomed price's ticks have differing decimals: {labels}")

        # At a narrow width: nothing runs past the window's right edge.
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": NARROW, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False})
        time.sleep(0.3)
        wide = browser.evaluate("document.documentElement.scrollWidth")
        if wide > NARROW:
            failures.append(f"at {NARROW} pixels the page is {wide} pixels wide")
        narrow = browser.call("Page.captureScreenshot", {"format": "png"})
        with open(screenshot.replace(".png", "-narrow.png"), "wb") as out:
            out.write(base64.b64decode(narrow["data"]))

        # Nothing went wrong in the page's scripts.
        for event in browser.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                failures.append("script error: " + json.dumps(params["exceptionDetails"])[:400])
            elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
                failures.append("console error: " + json.dumps(params.get("args"))[:400])
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                failures.append("page error: " + params["entry"].get("text", "")[:400])
    finally:
        browser.close()

    for failure in failures:
        print("FAILED:", failure)
    print(f"{page}: {len(failures)} failures; screenshot in {screenshot}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
