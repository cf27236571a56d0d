"""Runs examples/browser.html in headless Chromium over the package as
installed from its tarball, and checks that the page measured its bars with
the native library's bits and drew them, without a script error.

    python3 check_browser.py CHROMIUM FOLDER NATIVE_VALUES SCREENSHOT.png

FOLDER holds node_modules/cycleperiod and browser.html; it is served over
HTTP on the loopback address (browsers load no modules from file: pages).
NATIVE_VALUES is tests/js/native_values, which gives the native bits.
"""

import base64
import functools
import http.server
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "browser"))
from check_page import Browser, colors_in, decode_png, near  # noqa: E402

VALUES = 10
WARM_UP = 7


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".js": "text/javascript", ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def native_batch(program, highs, lows):
    with tempfile.TemporaryDirectory() as work:
        series, values = os.path.join(work, "series.bin"), os.path.join(work, "values.bin")
        with open(series, "wb") as file:
            file.write(struct.pack(f"<{2 * len(highs)}f", *highs, *lows))
        subprocess.run([program, "batch", series, values], check=True)
        with open(values, "rb") as file:
            data = file.read()
    return struct.unpack(f"<{len(data) // 4}I", data)


def main():
    chromium, folder, program, screenshot = sys.argv[1:5]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    failures = []
    browser = Browser(chromium)
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        browser.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                       session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            browser.call(domain + ".enable")
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": 960, "height": 560, "deviceScaleFactor": 1, "mobile": False})
        browser.call("Page.navigate", {"url": f"http://127.0.0.1:{server.server_port}/browser.html"})
        browser.wait_for("Page.loadEventFired", timeout=60)
        result = None
        for _ in range(600):
            if browser.evaluate("typeof window.cycleExample") == "object":
                result = browser.evaluate("window.cycleExample.done")
                break
            browser.evaluate("new Promise((resolve) => setTimeout(resolve, 50))")
        errors = [e for e in browser.events if e.get("method") == "Runtime.exceptionThrown"
                  or (e.get("method") == "Log.entryAdded" and e["params"]["entry"]["level"] == "error")]
        failures += [f"script error: {json.dumps(e['params'])[:400]}" for e in errors]
        if result is None:
            failures.append("the page never finished its feed (window.cycleExample.done)")
        else:
            highs, lows, values = result["highs"], result["lows"], result["values"]
            expected = native_batch(program, highs, lows)
            bars = len(highs)
            for bar in range(bars):
                for k in range(VALUES):
                    got = values[bar * VALUES + k]
                    if bar < WARM_UP:
                        if got & 0x7FFFFFFF <= 0x7F800000:
                            failures.append(f"bar {bar}, value {k}: a warm-up bar is not NaN")
                    elif got != expected[k * bars + bar]:
                        failures.append(f"bar {bar}, value {k}: 0x{got:08x} instead of the native "
                                        f"0x{expected[k * bars + bar]:08x}")
                if len(failures) > 10:
                    break
            print(f"{bars} bars measured in the browser, every value the native library's bits"
                  if not failures else "")
        readout = browser.evaluate("document.getElementById('readout').textContent")
        if "feed ended" not in (readout or "") or "smoothPeriod" not in readout:
            failures.append(f"the read-out shows {readout!r}")
        shot = browser.call("Page.captureScreenshot", {"format": "png"})
        with open(screenshot, "wb") as file:
            file.write(base64.b64decode(shot["data"]))
        # Both lines are drawn, each in its colour.
        rows = decode_png(base64.b64decode(shot["data"]))
        boxes = browser.evaluate("""[...document.querySelectorAll('canvas')].map((c) => {
            const r = c.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })""")
        for box, color in zip(boxes, ["#1f5fa8", "#c0392b"]):
            if not any(near(c, color) for c in colors_in(rows, box)):
                failures.append(f"no {color} line in the canvas at {box}")
    finally:
        browser.close()
        server.shutdown()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
