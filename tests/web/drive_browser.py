#!/usr/bin/env python3
"""Opens the web reader in headless Chromium and plays a key script.

    drive_browser.py CHROMIUM SITE_DIR OUT_DIR [OPTION...] STEP...

The site folder is served on 127.0.0.1 only. Chromium is driven through
its DevTools protocol on a pipe (no port to open): keys and touches are real
input events sent from outside the page, and a step "shot:NAME" waits until
the page has drawn nothing new for a while, then writes the canvas as
OUT_DIR/NAME.png and the page's layout as OUT_DIR/NAME.txt (lines "canvas X
Y W H", "keybar X Y W H", "viewport W H DPR", "title ...", "heading ...",
"source ..." (where another site's issue came from, as the page says it),
"keys ...", "status ..."). A step "key:NAME" presses a key by its browser
name (Enter, ArrowDown, q); "tap:KEY" taps the key bar's button for KEY;
"swipe:up", "swipe:down", "swipe:left" and "swipe:tap" touch the picture;
"ended" waits until the reader has ended; "write:FILE=SOURCE" puts SOURCE's
bytes in FILE as an editor saves (a hidden temporary file renamed over it);
"reloaded" waits until the page has loaded anew since the last write and its
reader has drawn, and writes the seconds that took as OUT_DIR/reload.txt;
"failed:NAME" waits until the page served by tyissue serve shows a failed
build's line and writes the layout, with "failure X Y W H" and
"failure-text ..." of that line; "page:NAME" writes the layout
only, once the page has loaded, whether or not a reader runs; "refused:NAME"
writes it once the page shows an error, with a line "frames N" (the pictures
the reader drew); "memory:NAME" writes OUT_DIR/NAME.txt with the page's
JavaScript heap in use ("js_heap BYTES") and its renderer processes'
resident memory ("renderer_rss BYTES"); "screen:NAME" writes the whole page
at rest as OUT_DIR/NAME.png (for the README).
A shot also writes the page's text copy of the screen as OUT_DIR/NAME.text
once it is of the picture at rest. "follow:HREF" clicks the page's link to
HREF and waits until the page it leads to has a reader that draws;
"feed:PATH" reads PATH of the site as XML and writes OUT_DIR/feed.txt
("root NAMESPACE NAME", "entries N", "error TEXT").
"press:KEY" presses a key without waiting for the picture to change
(only for a tenth of a second of the reader's time);
"click:SELECTOR" clicks the middle of that element with the mouse,
"touch:SELECTOR" taps it. "audio:NAME" writes the page's audio as
OUT_DIR/NAME.audio ("context none|suspended|running|closed", "button
yes|no": the mute button); "listen:NAME" waits until the issue's music
plays and writes "context STATE" and "peak P", the loudest sample an
analyser tapped on the page's music hears for a moment; "closed:NAME"
waits until the page has closed its audio and writes as "audio:" does.
The paths the page asked the server for are written to
OUT_DIR/requests.txt.

Options: "--viewport=W,H,DPR" emulates that screen ("--viewport=W,H,DPR,touch"
a touch screen, as a phone's); "--no-webgl" starts Chromium without WebGL;
"--query=?..." opens the page with that query; "--file" opens the site
folder from file:// without a server; "--serve=PATH=FILE" serves FILE at
/PATH as well; "--endless=PATH" serves a body at /PATH that never ends (at
most ENDLESS_CAP bytes, and ENDLESS_S seconds), and at the step "refused"
writes OUT_DIR/endless.txt: "sent BYTES" and "closed_by_page yes|no", whether
the page had closed the connection; "--foreign=PATH=FILE" serves FILE at /PATH
from a second server, another origin, that lets any page read it (CORS),
"--foreign-closed=PATH=FILE" from it without that, and "{foreign}" in --query
stands for that server's origin; "--url=URL" opens URL, served by another
server (the site folder is then not served). The page's console goes to
OUT_DIR/console.txt. Exits 0 when every step was played, 1 otherwise, with
the reason on standard error.
"""

import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# Nothing drawn for this many emulated milliseconds: the screen is at rest.
# Emulated time stands still while the page is starved, so a stall never
# passes for rest.
REST_MS = 800
STEP_TIMEOUT_S = 30.0


# An endless body stops here, whatever the page does, so that a page that
# reads forever fails the test rather than the machine.
ENDLESS_CAP = 256 << 20
ENDLESS_S = 30.0


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm",
                             ".js": "text/javascript"})
    extra_files = {}  # URL path -> file, beside the site folder
    endless_paths = set()
    endless = {"sent": 0, "closed_by_page": False}
    cors_paths = set()  # answered with Access-Control-Allow-Origin: *
    requested = []  # every path asked for, in order

    def translate_path(self, path):
        self.requested.append(path.split("?", 1)[0])
        extra = self.extra_files.get(path.split("?", 1)[0])
        return extra if extra else super().translate_path(path)

    def end_headers(self):
        if self.path.split("?", 1)[0] in self.cors_paths:
            self.send_header("Access-Control-Allow-Origin", "*")
        super().end_headers()

    def do_GET(self):
        if self.path.split("?", 1)[0] not in self.endless_paths:
            return super().do_GET()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        chunk = bytes(range(256)) * 256
        until = time.monotonic() + ENDLESS_S
        try:
            while self.endless["sent"] < ENDLESS_CAP and time.monotonic() < until:
                self.wfile.write(chunk)
                self.endless["sent"] += len(chunk)
        except (BrokenPipeError, ConnectionResetError):
            self.endless["closed_by_page"] = True
        self.close_connection = True

    def log_message(self, *args):
        pass


class Browser:
    def __init__(self, chromium, profile, log_path, webgl=True):
        # Software WebGL through ANGLE's SwiftShader; GPU rasterisation of
        # the page (which Debian's launcher turns on) breaks with it.
        args = [chromium, "--headless=new", "--use-angle=swiftshader",
                "--enable-unsafe-swiftshader", "--disable-gpu-rasterization",
                "--remote-debugging-pipe",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--disable-quic",
                "--window-size=1400,1000", "--allow-file-access-from-files",
                "--user-data-dir=" + profile]
        if not webgl:
            args.append("--disable-webgl")
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses root otherwise
        # The page is opened once the screen is emulated (open_page).
        args.append("about:blank")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The protocol pipe is the child's descriptors 3 (in) and 4 (out).
        def wire():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(
                args, preexec_fn=wire, stdout=log, stderr=log, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.events = []

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("no answer from Chromium")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout_s=15.0):
        self.next_id += 1
        message = {"id": self.next_id, "method": method,
                   "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout_s
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def attach_page(self):
        deadline = time.monotonic() + STEP_TIMEOUT_S
        while time.monotonic() < deadline:
            targets = self.call("Target.getTargets", session=False)
            pages = [t for t in targets["targetInfos"] if t["type"] == "page"]
            if pages:
                result = self.call("Target.attachToTarget",
                                   {"targetId": pages[0]["targetId"],
                                    "flatten": True}, session=False)
                self.session = result["sessionId"]
                self.call("Runtime.enable")
                return
            time.sleep(0.1)
        raise TimeoutError("Chromium opened no page")

    def open_page(self, url, viewport):
        width, height, dpr, touch = viewport
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height,
                   "deviceScaleFactor": dpr, "mobile": touch})
        self.call("Emulation.setTouchEmulationEnabled",
                  {"enabled": touch, "maxTouchPoints": 5 if touch else 1})
        self.call("Page.navigate", {"url": url})

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True,
                            "awaitPromise": await_promise})
        return result["result"].get("value")

    def console_lines(self):
        lines = []
        for e in self.events:
            if e.get("method") == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(a.get("value", ""))
                                      for a in e["params"]["args"]))
            elif e.get("method") == "Runtime.exceptionThrown":
                details = e["params"]["exceptionDetails"]
                lines.append("exception: " + details.get("exception", {})
                             .get("description", details.get("text", "")))
        return lines


def wait_for(browser, expression, what, across_reload=False):
    deadline = time.monotonic() + STEP_TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            if browser.evaluate(expression):
                return
        except RuntimeError:
            # The page in the middle of reloading has no context to ask.
            if not across_reload:
                raise
        time.sleep(0.05)
    raise TimeoutError("waited in vain for " + what)


def wait_at_rest(browser):
    wait_for(browser,
             "typeof Module == 'object' && Module.tessel_frames > 0 && "
             "(Module.tessel_has_ended === true || "
             f"Module._tessel_web_now_ms() - Module.tessel_drawn_ms > {REST_MS})",
             "the screen to come to rest")


def press(browser, chord):
    # The key's text and code as a US keyboard gives them; "shift+q" and
    # "ctrl+x" hold a modifier (CDP's bits: 1 Alt, 2 Ctrl, 8 Shift).
    modifiers = 0
    while "+" in chord[:-1]:
        name, chord = chord.split("+", 1)
        modifiers |= {"alt": 1, "ctrl": 2, "shift": 8}[name]
    key = chord
    named = {"Enter": ("Enter", 13, "\r"), "Escape": ("Escape", 27, ""),
             "ArrowUp": ("ArrowUp", 38, ""), "ArrowDown": ("ArrowDown", 40, ""),
             "ArrowLeft": ("ArrowLeft", 37, ""),
             "ArrowRight": ("ArrowRight", 39, ""),
             "PageUp": ("PageUp", 33, ""), "PageDown": ("PageDown", 34, ""),
             "Home": ("Home", 36, ""), "End": ("End", 35, ""),
             " ": ("Space", 32, " ")}
    if key in named:
        code, vk, text = named[key]
    else:
        code, vk = "Key" + key.upper(), ord(key.upper())
        key = key.upper() if modifiers & 8 else key
        text = "" if modifiers & 3 else key
    down = {"type": "keyDown" if text else "rawKeyDown", "key": key,
            "code": code, "windowsVirtualKeyCode": vk,
            "modifiers": modifiers}
    if text:
        down["text"] = text
    browser.call("Input.dispatchKeyEvent", down)
    browser.call("Input.dispatchKeyEvent",
                 {"type": "keyUp", "key": key, "code": code,
                  "windowsVirtualKeyCode": vk, "modifiers": modifiers})


def touch(browser, points):
    """A touch along the points (CSS pixels), lifted at the last."""
    browser.call("Input.dispatchTouchEvent",
                 {"type": "touchStart",
                  "touchPoints": [{"x": points[0][0], "y": points[0][1]}]})
    for x, y in points[1:]:
        browser.call("Input.dispatchTouchEvent",
                     {"type": "touchMove", "touchPoints": [{"x": x, "y": y}]})
    browser.call("Input.dispatchTouchEvent",
                 {"type": "touchEnd", "touchPoints": []})


def box_of(browser, selector):
    return browser.evaluate(
        "(function(){var e=document.querySelector(%s);if(!e)return null;"
        "var r=e.getBoundingClientRect();return [r.x,r.y,r.width,r.height];})()"
        % json.dumps(selector))


def tap_key(browser, key):
    box = box_of(browser, f'#keybar button[data-key="{key}"]')
    if not box or box[2] == 0:
        raise RuntimeError("no key bar button for " + key)
    touch(browser, [(box[0] + box[2] / 2, box[1] + box[3] / 2)])


def swipe(browser, way):
    x, y, w, h = box_of(browser, "#canvas")
    cx, cy = x + w / 2, y + h / 2
    far = {"up": (0, -h / 4), "down": (0, h / 4), "left": (-w / 3, 0),
           "tap": (0, 0)}[way]
    touch(browser, [(cx + far[0] * i / 4, cy + far[1] * i / 4)
                    for i in range(5 if way != "tap" else 1)])


def middle_of(browser, selector):
    box = box_of(browser, selector)
    if not box or box[2] == 0:
        raise RuntimeError("nothing to press at " + selector)
    return box[0] + box[2] / 2, box[1] + box[3] / 2


def click(browser, selector):
    x, y = middle_of(browser, selector)
    at = {"x": x, "y": y, "button": "left", "clickCount": 1}
    browser.call("Input.dispatchMouseEvent", dict(at, type="mousePressed"))
    browser.call("Input.dispatchMouseEvent", dict(at, type="mouseReleased"))


# The page's music heard through an analyser tapped on its last node: the
# loudest sample over LISTEN_MS, a moment after the last change.
LISTEN_MS = 600
LISTEN = """new Promise(function (done) {
  var m = window.tessel_music;
  var analyser = m.context.createAnalyser();
  analyser.fftSize = 2048;
  m.output.connect(analyser);
  var samples = new Float32Array(analyser.fftSize), peak = 0;
  setTimeout(function () {
    var poll = setInterval(function () {
      analyser.getFloatTimeDomainData(samples);
      for (var i = 0; i < samples.length; i++)
        peak = Math.max(peak, Math.abs(samples[i]));
    }, 20);
    setTimeout(function () {
      clearInterval(poll);
      m.output.disconnect(analyser);
      done("context " + m.context.state + "\\npeak " + peak);
    }, %d);
  }, 200);
})""" % LISTEN_MS


def write_audio(browser, path, listen):
    """The page's audio: "context none" before any, else its state, and
    with listen (once the module plays) the peak it hears."""
    if listen:
        wait_for(browser, "window.tessel_music && tessel_music.playing && "
                 "tessel_music.context.state == 'running'",
                 "the music to play")
        text = browser.evaluate(LISTEN, await_promise=True)
    else:
        text = browser.evaluate(
            "'context ' + (window.tessel_music && tessel_music.context ? "
            "tessel_music.context.state : 'none') + '\\nbutton ' + "
            "(document.getElementById('music') ? 'yes' : 'no')")
    with open(path, "w") as f:
        f.write(text + "\n")


def write_layout(browser, path):
    lines = []
    for name, selector in (("canvas", "#canvas"), ("keybar", "#keybar"),
                           ("failure", "#build-failure")):
        box = box_of(browser, selector)
        if box is not None:
            lines.append(name + " " + " ".join("%.3f" % v for v in box))
    lines.append(browser.evaluate(
        "'viewport '+innerWidth+' '+innerHeight+' '+devicePixelRatio"))
    for name, expression in (("title", "document.title"),
                             ("heading", "document.getElementById('heading').textContent"),
                             ("source", "document.getElementById('source').hidden ? '' : "
                                        "document.getElementById('source').textContent"),
                             ("keys", "document.getElementById('keys').textContent"),
                             ("status", "document.getElementById('status').textContent"),
                             ("failure-text", "(document.getElementById('build-failure') "
                              "|| {}).textContent")):
        lines.append(name + " " + " ".join(str(browser.evaluate(expression)).split()))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_screen_text(browser, path):
    """The page's text copy of the screen, once it is of the last picture."""
    if not browser.evaluate("!!document.getElementById('screen-text')"):
        return
    wait_for(browser, "document.getElementById('screen-text')"
             ".getAttribute('data-frame') == String(Module.tessel_frames)",
             "the text copy of the screen")
    text = browser.evaluate("document.getElementById('screen-text').textContent")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def descendants(pid):
    """The processes below pid, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def write_memory(browser, path):
    heap = browser.call("Runtime.getHeapUsage")
    rss = 0
    for pid in descendants(browser.process.pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"--type=renderer" not in f.read():
                    continue
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss += int(line.split()[1]) * 1024
        except OSError:
            continue
    with open(path, "w") as f:
        f.write("js_heap %d\nrenderer_rss %d\n" % (heap["usedSize"], rss))


def write_endless(path):
    """What the endless body's server saw, once the page has had a moment to
    close the connection."""
    deadline = time.monotonic() + 5.0
    while not Quiet.endless["closed_by_page"] and time.monotonic() < deadline:
        time.sleep(0.05)
    with open(path, "w") as f:
        f.write("sent %d\nclosed_by_page %s\n" % (
            Quiet.endless["sent"],
            "yes" if Quiet.endless["closed_by_page"] else "no"))


def shoot(browser, path):
    box = browser.evaluate(
        "(function(){var r=document.getElementById('canvas')"
        ".getBoundingClientRect();return [r.x,r.y,r.width,r.height];})()")
    shot = browser.call("Page.captureScreenshot",
                        {"format": "png", "clip": {
                            "x": box[0], "y": box[1], "width": box[2],
                            "height": box[3], "scale": 1}})
    with open(path, "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    chromium, site, out = sys.argv[1:4]
    steps = sys.argv[4:]
    viewport, webgl, query, from_file = (1400, 1000, 1, False), True, "", False
    url = None
    foreign_files = {}
    while steps and steps[0].startswith("--"):
        option, _, value = steps.pop(0).partition("=")
        if option == "--viewport":
            fields = value.split(",")
            viewport = (int(fields[0]), int(fields[1]), float(fields[2]),
                        fields[3:] == ["touch"])
        elif option == "--no-webgl":
            webgl = False
        elif option == "--query":
            query = value
        elif option == "--file":
            from_file = True
        elif option == "--url":
            url = value
        elif option == "--serve":
            path, _, file = value.partition("=")
            Quiet.extra_files["/" + path] = os.path.abspath(file)
        elif option == "--endless":
            Quiet.endless_paths.add("/" + value)
        elif option in ("--foreign", "--foreign-closed"):
            path, _, file = value.partition("=")
            foreign_files["/" + path] = os.path.abspath(file)
            if option == "--foreign":
                Quiet.cors_paths.add("/" + path)
        else:
            print("drive_browser: unknown option " + option, file=sys.stderr)
            return 2
    server = foreign = None
    if foreign_files:
        # Only the files named are answered there, never a folder.
        empty = tempfile.mkdtemp(prefix="tessel-foreign-")
        Quiet.extra_files.update(foreign_files)
        foreign = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Quiet, directory=empty))
        threading.Thread(target=foreign.serve_forever, daemon=True).start()
        query = query.replace(
            "{foreign}", f"http://127.0.0.1:{foreign.server_address[1]}")
    if url is None:
        handler = functools.partial(Quiet, directory=site)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/index.html" + query
    if from_file:
        url = "file://" + os.path.abspath(site) + "/index.html" + query
    profile = tempfile.mkdtemp(prefix="tessel-chromium-")
    browser = Browser(chromium, profile, os.path.join(out, "chromium.txt"),
                      webgl)
    status = 0
    written_at = None
    try:
        browser.attach_page()
        browser.open_page(url, viewport)
        for step in steps:
            kind, _, arg = step.partition(":")
            if kind == "key":
                # Keys land on resting screens only, as in the headless
                # script, and each changes what the page shows.
                wait_at_rest(browser)
                frames = browser.evaluate("Module.tessel_frames")
                press(browser, arg)
                wait_for(browser, f"Module.tessel_frames > {frames}",
                         f"the page to answer the key {arg}")
            elif kind in ("tap", "swipe"):
                wait_at_rest(browser)
                frames = browser.evaluate("Module.tessel_frames")
                (tap_key if kind == "tap" else swipe)(browser, arg)
                wait_for(browser, f"Module.tessel_frames > {frames}",
                         f"the page to answer the touch {step}")
            elif kind == "shot":
                wait_at_rest(browser)
                shoot(browser, os.path.join(out, arg + ".png"))
                write_layout(browser, os.path.join(out, arg + ".txt"))
                write_screen_text(browser, os.path.join(out, arg + ".text"))
            elif kind == "follow":
                wait_for(browser, "document.readyState == 'complete'",
                         "the page to load")
                browser.evaluate("window.tessel_before_follow = true")
                if not browser.evaluate(
                        "(function(){var a=Array.from(document.links).find("
                        "function(l){return l.getAttribute('href')===%s;});"
                        "if(!a)return false;a.click();return true;})()"
                        % json.dumps(arg)):
                    raise RuntimeError("the page has no link to " + arg)
                wait_for(browser, "window.tessel_before_follow !== true && "
                         "typeof Module == 'object' && Module.tessel_frames > 0",
                         "the reader of the page " + arg + " to draw",
                         across_reload=True)
            elif kind == "feed":
                wait_for(browser, "document.readyState == 'complete'",
                         "the page to load")
                text = browser.evaluate(
                    "(function(){var r=new XMLHttpRequest();r.open('GET',%s,"
                    "false);r.send();var d=new DOMParser().parseFromString("
                    "r.responseText,'application/xml');var e=d.querySelector("
                    "'parsererror');var f=d.documentElement;return 'root '+"
                    "f.namespaceURI+' '+f.localName+'\\nentries '+"
                    "d.getElementsByTagNameNS('http://www.w3.org/2005/Atom',"
                    "'entry').length+'\\nerror '+(e?e.textContent:'none');})()"
                    % json.dumps(arg))
                with open(os.path.join(out, "feed.txt"), "w") as f:
                    f.write(text + "\n")
            elif kind == "screen":
                wait_at_rest(browser)
                shot = browser.call("Page.captureScreenshot", {"format": "png"})
                with open(os.path.join(out, arg + ".png"), "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
            elif kind == "page":
                wait_for(browser, "document.readyState == 'complete' && "
                         "document.getElementById('status').textContent != ''",
                         "the page to load")
                write_layout(browser, os.path.join(out, arg + ".txt"))
            elif kind == "refused":
                wait_for(browser, "document.getElementById('status')"
                         ".className == 'error'", "the page to refuse")
                write_layout(browser, os.path.join(out, arg + ".txt"))
                with open(os.path.join(out, arg + ".txt"), "a") as f:
                    f.write("frames %s\n" % browser.evaluate(
                        "typeof Module == 'object' && Module.tessel_frames || 0"))
                if Quiet.endless_paths:
                    write_endless(os.path.join(out, "endless.txt"))
            elif kind == "memory":
                write_memory(browser, os.path.join(out, arg + ".txt"))
            elif kind == "write":
                target, _, source = arg.partition("=")
                with open(source, "rb") as f:
                    data = f.read()
                folder, name = os.path.split(target)
                temporary = os.path.join(folder, "." + name + ".saving")
                with open(temporary, "wb") as f:
                    f.write(data)
                # The page in view is marked, so that its successor is told
                # apart from it.
                browser.evaluate("window.tessel_before_write = true")
                written_at = time.monotonic()
                os.rename(temporary, target)
            elif kind == "reloaded":
                if written_at is None:
                    raise ValueError("reloaded comes after a write step")
                wait_for(browser, "window.tessel_before_write !== true && "
                         "typeof Module == 'object' && Module.tessel_frames > 0",
                         "the page to reload with the new issue",
                         across_reload=True)
                with open(os.path.join(out, "reload.txt"), "w") as f:
                    f.write("%.3f\n" % (time.monotonic() - written_at))
            elif kind == "failed":
                wait_for(browser, "(function(){var e=document.getElementById("
                         "'build-failure');return !!e && !e.hidden;})()",
                         "the page to show the failed build")
                write_layout(browser, os.path.join(out, arg + ".txt"))
            elif kind == "press":
                # A key that may change nothing on the screen: the reader
                # has its frames' chance to take it in before the next step.
                now = browser.evaluate("Module._tessel_web_now_ms()")
                press(browser, arg)
                wait_for(browser, f"Module._tessel_web_now_ms() > {now + 100}",
                         "the reader to run on")
            elif kind == "click":
                click(browser, arg)
            elif kind == "touch":
                touch(browser, [middle_of(browser, arg)])
            elif kind in ("audio", "listen"):
                write_audio(browser, os.path.join(out, arg + ".audio"),
                            kind == "listen")
            elif kind == "closed":
                wait_for(browser, "window.tessel_music && tessel_music.context"
                         " && tessel_music.context.state == 'closed'",
                         "the music to stop")
                write_audio(browser, os.path.join(out, arg + ".audio"), False)
            elif kind == "ended":
                wait_for(browser, "Module.tessel_has_ended === true",
                         "the reader to end")
            else:
                raise ValueError("unknown step " + step)
    except Exception as e:  # every failure is reported, none is a crash
        print(f"drive_browser: {e}", file=sys.stderr)
        status = 1
    finally:
        try:
            with open(os.path.join(out, "console.txt"), "w") as f:
                f.write("\n".join(browser.console_lines()) + "\n")
            with open(os.path.join(out, "requests.txt"), "w") as f:
                f.write("".join(p + "\n" for p in Quiet.requested))
        finally:
            browser.close()
            for s in (server, foreign):
                if s:
                    s.shutdown()
            if foreign:
                shutil.rmtree(empty, ignore_errors=True)
            shutil.rmtree(profile, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
