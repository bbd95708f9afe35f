#!/usr/bin/env python3
"""Times the web reader's start against a bare WebGL page, paired.

    start_probe.py CHROMIUM SITE_DIR [PAIRS] [EARLIER_SITE_DIR...]

Both pages are served on 127.0.0.1 and opened in one headless Chromium with
its cache off, as on a first visit, one after the other in alternating order
(PAIRS rounds, default 15); each EARLIER_SITE_DIR (another build of the
page) takes its turn as well. Each time is from navigation to
the page's first WebGL draw (performance.now() when its first picture is
drawn). Prints each pair, the medians, their ratio and, for the reader's
page, when each of its files was asked for and when it arrived.
"""

import functools
import http.server
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_browser  # noqa: E402

BARE = "bare_webgl.html"


def time_page(browser, url, expression):
    browser.call("Page.navigate", {"url": url})
    deadline = time.monotonic() + drive_browser.STEP_TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            value = browser.evaluate(expression)
        except RuntimeError:
            value = None  # between documents
        if isinstance(value, (int, float)):
            return value
        time.sleep(0.02)
    raise TimeoutError("no first draw on " + url)


def serve(site):
    handler = functools.partial(drive_browser.Quiet, directory=site)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    chromium, site = sys.argv[1:3]
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    drive_browser.Quiet.extra_files["/" + BARE] = os.path.join(
        os.path.dirname(os.path.abspath(__file__)), BARE)
    servers = [serve(site)]
    # Each page: its name, URL and the expression that is its first draw.
    pages = [("bare WebGL page", servers[0][1] + BARE, "window.first_draw_ms"),
             ("reader", servers[0][1] + "index.html",
              "Module.tessel_first_draw_ms")]
    for n, earlier in enumerate(sys.argv[4:]):
        servers.append(serve(earlier))
        pages.append(("earlier reader" + (" %d" % (n + 1) if n else ""),
                      servers[-1][1] + "index.html",
                      "Module.tessel_first_draw_ms"))
    profile = tempfile.mkdtemp(prefix="tessel-start-probe-")
    log = os.path.join(profile, "chromium.txt")
    browser = drive_browser.Browser(chromium, profile, log)
    times = [[] for _ in pages]
    files = []
    try:
        browser.attach_page()
        browser.open_page("about:blank", (1366, 768, 1, False))
        browser.call("Network.enable")
        browser.call("Network.setCacheDisabled", {"cacheDisabled": True})
        # One of each first, uncounted: Chromium's own start-up.
        for _, url, expression in pages:
            time_page(browser, url, expression)
        for i in range(pairs):
            order = list(range(len(pages)))
            order = order if i % 2 == 0 else order[::-1]
            for which in order:
                _, url, expression = pages[which]
                times[which].append(time_page(browser, url, expression))
                if which == 1:
                    files.append(browser.evaluate(
                        "performance.getEntriesByType('resource').map("
                        "function(e){return [e.name.replace(/.*\\//,''),"
                        "e.startTime,e.responseEnd];})"))
            print("round %2d: " % (i + 1) + ", ".join(
                "%s %6.1f ms" % (name, t[-1])
                for (name, _, _), t in zip(pages, times)))
    finally:
        browser.close()
        for server, _ in servers:
            server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    medians = [statistics.median(t) for t in times]
    print("median: " + ", ".join(
        "%s %.1f ms (%.2fx)" % (name, m, m / medians[0])
        for (name, _, _), m in zip(pages, medians)))
    arrivals = {}
    for run in files:
        for name, start, end in run:
            arrivals.setdefault(name, []).append((start, end))
    for name, spans in sorted(arrivals.items(),
                              key=lambda kv: statistics.median(
                                  s for s, _ in kv[1])):
        print("  %-16s asked at %6.1f ms, arrived at %6.1f ms (medians)" %
              (name, statistics.median(s for s, _ in spans),
               statistics.median(e for _, e in spans)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
