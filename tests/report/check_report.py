#!/usr/bin/env python3
"""The run report as a user sees it: flies the servicing sequence with --report and --trace and a
run whose checks fail, opens each report in headless Chromium (through chromedriver) at 1400 and
800 pixels wide and checks, through the page's data-part hooks, that it loads with no script
error and no request beyond the file; that every part can be scrolled into view under the pinned
time bar; that the banner gives the verdict and the checks are the script's; that the state
table's values at two times are the trace's; that a chosen plot draws; that zoom narrows the
visible span; that each failure is marked on the time bar and the timeline; that the keys move
between events and to the next failure; and that the HUD follows the time. Optionally saves
screenshots of the servicing report at both widths.

usage: check_report.py --fleet BIN --out DIR --data DIR [--screenshot PNG] [--screenshot-narrow PNG]
"""
import argparse
import csv
import json
import math
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

CHECK_LINE = re.compile(r"^  (ok    |FAIL  )(.*?)(  \(([^()]*:\d+)\))?$")
PARTS = ("banner", "timebar", "scene", "hud", "state-table", "plot", "timeline", "events")
WIDTHS = (1400, 800)


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def script_checks(stdout):
    """The checks the script printed: (ok, text, where) in order."""
    out = []
    for line in stdout.splitlines():
        m = CHECK_LINE.match(line)
        if m:
            out.append((m.group(1).strip() == "ok", m.group(2), m.group(4) or ""))
    return out


def fly(fleet, out, name, args, want_code):
    report = out / (name + ".html")
    if report.exists():
        report.unlink()
    run = subprocess.run([fleet, "--quiet", "--nosave", "--report", str(report)] + args,
                         capture_output=True, text=True, cwd=out)
    if run.returncode != want_code:
        fail("fleet exited with %d, not %d:\n%s%s" % (run.returncode, want_code, run.stdout, run.stderr))
    if "report: %s" % report not in run.stdout:
        fail("fleet did not say where the report is")
    return report, run.stdout


def open_browser(scratch):
    """A headless Chromium whose temporary files (its profile among them) live in `scratch`,
    with its own background traffic (updates, sync, first-run pages) turned off, so that the
    only requests are the page's own."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--disable-gpu", "--window-size=1400,1000", "--hide-scrollbars",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-quic"):
        opts.add_argument(arg)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")   # Chromium's sandbox refuses to run as root
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    env = dict(os.environ, TMPDIR=scratch)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver", env=env), options=opts)


class Page:
    def __init__(self, driver, report, width):
        self.d = driver
        self.url = report.resolve().as_uri()
        driver.set_window_size(width, 1000)
        driver.get_log("performance")   # what came before this page
        driver.get_log("browser")
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.__problems = [];
            window.addEventListener('error', function (e) { window.__problems.push('error: ' + e.message); }, true);
            window.addEventListener('unhandledrejection', function (e) { window.__problems.push('rejection: ' + e.reason); });
            document.addEventListener('securitypolicyviolation', function (e) {
              window.__problems.push('blocked: ' + e.blockedURI + ' (' + e.violatedDirective + ')'); });
        """})
        driver.get(self.url)
        if self.js("return document.readyState") != "complete":
            fail("the page did not finish loading")
        self.run = self.js("return JSON.parse(document.getElementById('run-data').textContent)")
        self.width = width

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def set_time(self, t):
        self.js("FleetViewer.setTime(arguments[0])", t)

    def time(self):
        return float(self.js("return document.body.getAttribute('data-t')"))

    def key(self, k):
        from selenium.webdriver.common.action_chains import ActionChains
        self.js("document.activeElement && document.activeElement.blur && document.activeElement.blur()")
        ActionChains(self.d).send_keys(k).perform()

    def clean(self, what):
        """No script errors, nothing blocked, nothing in the console above a warning, and no
        request beyond the file itself."""
        problems = self.js("return window.__problems")
        if problems:
            fail("%s: the page reported problems: %s" % (what, problems))
        severe = [e for e in self.d.get_log("browser") if e.get("level") == "SEVERE"]
        if severe:
            fail("%s: console errors: %s" % (what, severe))
        requests = []
        for entry in self.d.get_log("performance"):
            msg = json.loads(entry["message"])["message"]
            if msg.get("method") == "Network.requestWillBeSent":
                requests.append(msg["params"]["request"]["url"].split("#")[0])
        others = [u for u in requests if u != self.url]
        if others:
            fail("%s: requests other than the report itself: %s" % (what, others))

    def reachable(self, what):
        """Every part can be brought into view, below the pinned time bar, and the time bar
        leaves most of the window to the page."""
        view_h = self.js("return window.innerHeight")
        bar_h = self.js("return document.querySelector('[data-part=timebar]').getBoundingClientRect().height")
        if bar_h > 0.2 * view_h:
            fail("%s: the pinned time bar takes %d of %d px" % (what, bar_h, view_h))
        for name in PARTS:
            box = self.js("""
                var p = document.querySelector('[data-part="' + arguments[0] + '"]');
                if (!p) return null;
                p.scrollIntoView({block: 'start'});
                var bar = document.querySelector('[data-part=timebar]').getBoundingClientRect();
                var r = p.getBoundingClientRect();
                return [r.top, r.bottom, r.width, r.height, bar.bottom, window.innerWidth,
                        document.documentElement.scrollWidth];""", name)
            if box is None:
                fail("%s: no part %s" % (what, name))
            top, bottom, w, h, bar_bottom, win_w, page_w = box
            if h <= 0 or w <= 0:
                fail("%s: part %s is empty (%s)" % (what, name, box))
            if name != "timebar" and name != "banner" and top >= view_h:
                fail("%s: part %s cannot be scrolled into view (top %d of %d)" % (what, name, top, view_h))
            if page_w > win_w + 1:
                fail("%s: the page is %d px wide in a %d px window" % (what, page_w, win_w))
        self.js("window.scrollTo(0, 0)")

    def axes_aligned(self, what):
        """A time falls on the same pixel column on the time bar and the timeline."""
        t = (self.run["t0"] + self.run["t1"]) / 2
        self.set_time(t)
        xs = self.js("""
            return Array.from(document.querySelectorAll('svg.axis line.cursor')).map(function (l) {
              var r = l.getBoundingClientRect(); return r.left + r.width / 2; });""")
        if len(xs) < 3 or max(xs) - min(xs) > 1.5:
            fail("%s: the cursor is at %s px on the time axes" % (what, xs))


def trace_rows(path):
    rows = {}
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            rows[(int(r["frame"]), r["vessel"])] = r
    return rows


def check_table(page, trace, what):
    """At two recorded times the table shows the trace's values of that frame."""
    samples = page.run["samples"]
    if len(samples["t"]) < 10:
        fail("%s: only %d samples recorded" % (what, len(samples["t"])))
    names = [v["name"] for v in page.run["vessels"]]
    kinds = {c["name"]: c["kind"] for c in page.run["columns"]}
    ref = page.run["reference"]
    for i in (len(samples["t"]) // 3, len(samples["t"]) - 1):
        t, frame = samples["t"][i], samples["frame"][i]
        page.set_time(t)
        got = page.js("""
            var table = document.querySelector('[data-part="state-table"] table.state');
            var out = {frame: table.getAttribute('data-frame'), rows: {}};
            table.querySelectorAll('tr[data-v]').forEach(function (tr) {
              var v = tr.getAttribute('data-v'), row = out.rows[v] = out.rows[v] || {};
              tr.querySelectorAll('[data-col]').forEach(function (c) {
                var text = c.classList.contains('value') ? c.childNodes[1].textContent : c.textContent;
                row[c.getAttribute('data-col')] = text; });
              if (!tr.classList.contains('more')) row.__pos = tr.children[2].textContent;
            });
            return out;""")
        if int(got["frame"]) != frame:
            fail("%s: at t = %.4f the table shows frame %s, not %d" % (what, t, got["frame"], frame))
        ref_row = trace[(frame, names[ref])]
        compared = 0
        for v, cells in got["rows"].items():
            row = trace.get((frame, names[int(v)]))
            if row is None:
                fail("%s: the table shows %s at frame %d, the trace does not" % (what, names[int(v)], frame))
            for col, text in cells.items():
                if kinds.get(col) == "thrust":   # the report's own, from the simulator's API
                    continue
                if col == "__pos":
                    want = [float(row[a]) - float(ref_row[a]) for a in ("x", "y", "z")]
                    have = [float(x) for x in text.split(",")]
                    if any(abs(a - b) > 0.006 for a, b in zip(want, have)):
                        fail("%s: %s's position at frame %d is %s, the trace says %s" % (what, names[int(v)], frame, have, want))
                    continue
                m = re.search(r"\((-?\d+)\)$", text)   # a status shown by its meaning
                shown = float(m.group(1)) if m else float(text)
                if col not in row or row[col] == "":
                    fail("%s: the table shows %s = %s for %s, the trace has no such value" % (what, col, text, names[int(v)]))
                if not math.isclose(shown, float(row[col]), rel_tol=1e-6, abs_tol=1e-4):
                    fail("%s: %s's %s at frame %d is %s in the table, %s in the trace" %
                         (what, names[int(v)], col, frame, text, row[col]))
                compared += 1
        if compared < 20:
            fail("%s: only %d values compared at frame %d" % (what, compared, frame))


def check_plot(page, what):
    """A column chosen in the page draws as a plot with the cursor on it."""
    before = page.js("return document.querySelectorAll('[data-part=plot] div.plot').length")
    page.js("""
        var vs = document.getElementById('plot-vessel'); vs.value = vs.options[1].value;
        vs.dispatchEvent(new Event('change'));
        var cs = document.getElementById('plot-column'); cs.value = 'vz';
        document.getElementById('plot-add').click();""")
    plots = page.js("""
        return Array.from(document.querySelectorAll('[data-part=plot] div.plot')).map(function (p) {
          var pts = Array.from(p.querySelectorAll('polyline.series')).map(function (l) {
            return l.getAttribute('points').trim().split(' ').length; });
          return [p.getAttribute('data-column'), pts, p.querySelectorAll('line.cursor').length]; });""")
    if len(plots) != before + 1 or plots[-1][0] != "vz" or not plots[-1][1] or max(plots[-1][1]) < 10 or plots[-1][2] != 1:
        fail("%s: the chosen plot did not draw: %s" % (what, plots))


def check_zoom(page, what):
    v0, v1 = page.js("return FleetViewer.view()")
    page.js("document.querySelector('[data-part=timebar] button[title^=\"zoom in\"]').click()")
    w0, w1 = page.js("return FleetViewer.view()")
    if not (w1 - w0 < 0.6 * (v1 - v0) and w0 >= v0 - 1e-9 and w1 <= v1 + 1e-9):
        fail("%s: zoom in went from %s to %s" % (what, (v0, v1), (w0, w1)))
    page.key("0")
    if page.js("return FleetViewer.view()") != [v0, v1]:
        fail("%s: key 0 did not show the whole run again" % what)


def check_keys(page, what):
    """] and [ move to the next and previous event, f to the next failure."""
    events = sorted({e["t"] for e in page.run["events"] if not (e["kind"] == "check" and e["ok"])})
    if len(events) < 2:
        fail("%s: too few events to move between" % what)
    page.set_time(page.run["t0"])
    page.key("]")
    first = next(t for t in events if t > page.run["t0"] + 1e-6)
    if abs(page.time() - first) > 1e-6:
        fail("%s: ] moved to %.4f, not the first event at %.4f" % (what, page.time(), first))
    page.key("]")
    second = next(t for t in events if t > first + 1e-6)
    if abs(page.time() - second) > 1e-6:
        fail("%s: ] moved to %.4f, not the next event at %.4f" % (what, page.time(), second))
    page.key("[")
    if abs(page.time() - first) > 1e-6:
        fail("%s: [ moved to %.4f, not back to %.4f" % (what, page.time(), first))
    before = page.time()
    from selenium.webdriver.common.keys import Keys
    page.key(Keys.ARROW_RIGHT)   # one frame on
    samples = page.run["samples"]["t"]
    later = [t for t in samples if t > before + 1e-9]
    if later and abs(page.time() - later[0]) > 1e-6:
        fail("%s: the right arrow moved to %.4f, not the next frame at %.4f" % (what, page.time(), later[0]))


def check_failures(page, checks, what):
    """The banner gives the verdict; each failure is marked on the banner, the time bar, the
    timeline and the event log; f moves to each failure in turn."""
    events = page.run["events"]
    failing = [i for i, e in enumerate(events) if e["kind"] == "check" and not e["ok"]]
    # The place in the script: the same file and line, named from the root or the working
    # folder rather than by the absolute path the script printed.
    want = [(text, os.path.basename(where)) for ok, text, where in checks if not ok]
    if [(events[i]["text"], events[i]["where"].split("/")[-1]) for i in failing] != want or \
            any(events[i]["where"].startswith("/") for i in failing):
        fail("%s: the failures in the page are %s, the script's %s" % (what, [events[i] for i in failing], want))
    verdict = page.js("return document.querySelector('[data-part=banner]').getAttribute('data-verdict')")
    if verdict != ("failed" if want else "passed"):
        fail("%s: the banner says %s" % (what, verdict))
    page.js("FleetViewer.zoom(1e9)")   # the whole run in view, so every mark is drawn
    for part in ("banner", "timebar", "timeline", "events"):
        marks = page.js("""
            return Array.from(document.querySelectorAll('[data-part="' + arguments[0] + '"] [data-fail]')).map(function (m) {
              return m.getAttribute('data-fail'); });""", part)
        if sorted(set(marks)) != sorted(str(i) for i in failing):
            fail("%s: failure marks on the %s are %s, not %s" % (what, part, marks, failing))
    page.set_time(page.run["t0"])
    for i in failing:
        page.key("f")
        if abs(page.time() - events[i]["t"]) > 1e-6:
            fail("%s: f moved to %.4f, not the failure at %.4f" % (what, page.time(), events[i]["t"]))


def check_live_updates(page, what):
    """A live page is handed the run as it goes: update() with the run so far, then append()
    with the rest, leaves the page as the whole run's report shows it."""
    full = page.js("""
        var t = FleetViewer.time(); FleetViewer.setTime(1e9);
        var table = document.querySelector('[data-part="state-table"] table.state').outerHTML;
        return [document.querySelectorAll('[data-part=events] tr.event').length, table];""")
    shown = page.js("""
        var run = JSON.parse(document.getElementById('run-data').textContent), cut = run.t1 / 3;
        function upto(list, key) { return list.filter(function (x) { return key(x) <= cut; }).length; }
        var ne = upto(run.events, function (e) { return e.t; }), ns = upto(run.samples.t, function (t) { return t; });
        var nc = upto(run.scene.samples, function (s) { return s[0]; }), nh = upto(run.hud.shots, function (s) { return s[0]; });
        var early = JSON.parse(JSON.stringify(run));
        early.events = run.events.slice(0, ne);
        early.samples = {t: run.samples.t.slice(0, ns), frame: run.samples.frame.slice(0, ns), rows: run.samples.rows.slice(0, ns)};
        early.scene.samples = run.scene.samples.slice(0, nc);
        early.hud.shots = run.hud.shots.slice(0, nh);
        early.t1 = cut;
        early.meta.live = true; early.meta.finished = false;
        FleetViewer.update(early);
        var during = [document.querySelector('[data-part=banner]').getAttribute('data-verdict'),
                      document.querySelectorAll('[data-part=events] tr.event').length, ne, FleetViewer.view()[1]];
        FleetViewer.append({
          meta: run.meta, t1: run.t1, events: run.events.slice(ne),
          samples: {t: run.samples.t.slice(ns), frame: run.samples.frame.slice(ns), rows: run.samples.rows.slice(ns)},
          scene: {samples: run.scene.samples.slice(nc)}, hud: {shots: run.hud.shots.slice(nh), pictures: []}});
        FleetViewer.setTime(1e9);
        return during.concat([document.querySelectorAll('[data-part=events] tr.event').length,
                              document.querySelector('[data-part="state-table"] table.state').outerHTML,
                              document.querySelector('[data-part=banner]').getAttribute('data-verdict')]);""")
    verdict, rows, want_rows, view_end, rows_after, table_after, verdict_after = shown
    if verdict != "running" or rows != want_rows or abs(view_end - page.run["t1"] / 3) > 1e-9:
        fail("%s: the run so far shows %s, %d of %d events, up to %.2f s" % (what, verdict, rows, want_rows, view_end))
    if rows_after != full[0] or table_after != full[1] or verdict_after != "passed":
        fail("%s: after the rest was appended the page shows %d events (not %d), the verdict %s, and %s the table" %
             (what, rows_after, full[0], verdict_after, "the same" if table_after == full[1] else "another"))


def check_checks(page, checks, what):
    page_checks = [(e["ok"], e["text"]) for e in page.run["events"] if e["kind"] == "check"]
    if page_checks != [(ok, text) for ok, text, _ in checks]:
        fail("%s: checks in the page differ from the script's:\npage:   %s\nscript: %s" % (what, page_checks, checks))
    rows = page.js("return document.querySelectorAll('[data-part=events] tr[data-kind=check]').length")
    if rows != len(checks):
        fail("%s: the event log lists %d checks, not %d" % (what, rows, len(checks)))
    if any(not e["where"] for e in page.run["events"] if e["kind"] == "check"):
        fail("%s: a check without its place in the script" % what)


def check_scene_and_hud(page, what):
    """The scene's markers move with the time; the HUD shown is the one recorded last."""
    names = [v["name"] for v in page.run["vessels"]]
    ev1 = names.index("EV1")
    present = [s for s in page.run["scene"]["samples"] if any(e[0] == ev1 for e in s[1])]
    if len(present) < 2:
        fail("%s: EV1 was recorded %d times in the scene" % (what, len(present)))

    def marker():
        return page.d.execute_async_script("""
            var done = arguments[arguments.length - 1];
            requestAnimationFrame(function () { requestAnimationFrame(function () {
              var g = document.querySelector('[data-part=scene] svg.view[data-view="0"] g.vessel[data-v="' + arguments[0] + '"]');
              done(g ? [g.getAttribute('transform'), g.getAttribute('display')] : null); }); });""".replace("arguments[0]", str(ev1)))
    page.set_time(present[0][0])
    a = marker()
    page.set_time(present[-1][0])
    b = marker()
    if not a or not b or a[1] == "none" or b[1] == "none" or a[0] == b[0]:
        fail("%s: EV1's marker did not move with the time: %s, %s" % (what, a, b))
    # Its orientation: the forward axis recorded for it, drawn from its centre.
    heading = page.js("""
        var l = document.querySelector('[data-part=scene] svg.view[data-view="0"] g.vessel[data-v="' + arguments[0] + '"] line.heading');
        return l ? [parseFloat(l.getAttribute('x2')), parseFloat(l.getAttribute('y2'))] : null;""", ev1)
    entry = next(e for e in present[-1][1] if e[0] == ev1)
    if not heading or len(entry) < 8 or (heading[0] > 0) != (entry[5] > 0) or math.hypot(*heading) < 10:
        fail("%s: EV1's heading is drawn as %s for the forward axis %s" % (what, heading, entry[5:]))
    page.set_time(page.run["scene"]["samples"][0][0])
    if marker()[1] != "none":
        fail("%s: EV1's marker is shown before EV1 existed" % what)
    # Around the Earth: the Earth is drawn, and EV1 where its recorded global position puts it.
    page.js("""var f = document.getElementById('scene-frame'); f.value = 'earth';
               f.dispatchEvent(new Event('change'));""")
    page.set_time(present[-1][0])
    around = marker()
    bodies = page.js("return document.querySelectorAll('[data-part=scene] svg.view circle.body').length")
    if bodies != 2 or not around or around[1] == "none" or around[0] == b[0]:
        fail("%s: the view around the Earth shows %d Earths and EV1 at %s" % (what, bodies, around))
    # In the reference vessel's local orbital frame, EV1 is where its range says it is.
    page.js("""var f = document.getElementById('scene-frame'); f.value = 'orbit';
               f.dispatchEvent(new Event('change'));""")
    orbit = marker()
    if not orbit or orbit[1] == "none" or orbit[0] in (around[0], b[0]):
        fail("%s: the local orbital frame shows EV1 at %s" % (what, orbit))
    page.js("""var f = document.getElementById('scene-frame'); f.value = 'vessel';
               f.dispatchEvent(new Event('change'));""")

    shots = page.run["hud"]["shots"]
    changes = [i for i in range(1, len(shots)) if shots[i][1] != shots[i - 1][1]]
    if not changes:
        fail("%s: the HUD record never changes" % what)
    seen = set()
    for i in (0, changes[0], len(shots) - 1):
        t, picture, focus = shots[i]
        page.set_time(t)
        shown = page.js("""
            var h = document.getElementById('hud-picture'), svg = h.querySelector('svg');
            return [h.getAttribute('data-picture'), h.textContent, svg && svg.getAttribute('data-cropped')];""")
        if shown[0] != str(picture):
            fail("%s: at t = %.2f the HUD shows picture %s, not %d" % (what, t, shown[0], picture))
        said = page.d.find_element("id", "hud-time").text
        if not said.startswith(focus + ", unchanged since t = "):
            fail("%s: at t = %.2f the HUD is said to be '%s', not %s's" % (what, t, said, focus))
        if shown[2] != "1":
            fail("%s: the HUD picture at t = %.2f is not cropped to what it shows" % (what, t))
        seen.add(shown[1])
    if len(seen) < 2:
        fail("%s: the HUD shown did not change with the time" % what)
    holding = next((e["t"] for e in page.run["events"] if e["kind"] == "check" and e["text"] == "HUD: [G] = Release"), None)
    if holding is None:
        fail("%s: no check 'HUD: [G] = Release' in the page" % what)
    page.set_time(holding)
    if "[G] = Release" not in page.d.find_element("id", "hud-picture").text:
        fail("%s: the HUD at t = %.2f does not show '[G] = Release'" % (what, holding))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fleet", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--screenshot")
    ap.add_argument("--screenshot-narrow")
    args = ap.parse_args()

    out = pathlib.Path(args.out).resolve()
    out.mkdir(parents=True, exist_ok=True)
    trace_path = out / "servicing.csv"
    servicing, stdout = fly(args.fleet, out, "servicing",
                            ["--scenariox", "library/servicing", "--trace", str(trace_path)], 0)
    servicing_checks = script_checks(stdout)
    if len(servicing_checks) < 10:
        fail("the servicing script printed only %d checks:\n%s" % (len(servicing_checks), stdout))
    failing, stdout = fly(args.fleet, out, "failing",
                          ["--scenariox", "mq36/deploying", "--script", str(pathlib.Path(args.data) / "failing.lua")], 1)
    failing_checks = script_checks(stdout)
    if sum(1 for ok, _, _ in failing_checks if not ok) != 2:
        fail("the failing script did not fail twice:\n%s" % stdout)
    trace = trace_rows(trace_path)
    for report in (servicing, failing):
        text = report.read_text(encoding="utf-8")
        for absolute in {str(out), str(pathlib.Path(args.fleet).resolve().parent.parent)}:
            if absolute in text:
                fail("%s names the absolute path %s" % (report.name, absolute))

    scratch = tempfile.mkdtemp(prefix="fleet-browser-")
    driver = open_browser(scratch)
    try:
        driver.set_script_timeout(10)
        for width in WIDTHS:
            what = "servicing at %d px" % width
            page = Page(driver, servicing, width)
            page.clean(what)
            page.reachable(what)
            page.axes_aligned(what)
            check_checks(page, servicing_checks, what)
            check_failures(page, servicing_checks, what)
            check_table(page, trace, what)
            check_plot(page, what)
            check_zoom(page, what)
            check_keys(page, what)
            check_scene_and_hud(page, what)
            check_live_updates(page, what)
            page.clean(what)
            shot = args.screenshot if width == WIDTHS[0] else args.screenshot_narrow
            if shot:
                page = Page(driver, servicing, width)
                page.set_time(next(e["t"] for e in page.run["events"] if e["text"] == "HUD: [G] = Release"))
                page.js("window.scrollTo(0, 0)")
                if not driver.save_screenshot(shot):
                    fail("cannot save the screenshot %s" % shot)

            what = "failing run at %d px" % width
            page = Page(driver, failing, width)
            page.clean(what)
            page.reachable(what)
            check_checks(page, failing_checks, what)
            check_failures(page, failing_checks, what)
            check_keys(page, what)
            page.clean(what)
        print("reports checked in %s at %s px: %d + %d checks, %d samples, %d bytes" %
              (driver.capabilities.get("browserVersion", "chromium"), " and ".join(map(str, WIDTHS)),
               len(servicing_checks), len(failing_checks), len(page.run["samples"]["t"]), servicing.stat().st_size))
    finally:
        driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
