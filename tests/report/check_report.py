#!/usr/bin/env python3
"""The run report as a user sees it: flies the servicing sequence with --report, opens the page
in headless Chromium (through chromedriver) and checks that it loads with no script error and no
network request, that the time slider moves the scene's markers and changes the HUD shown, and
that the checks listed in the page are the ones the script printed, with the same results.
Optionally saves a screenshot of the page.

usage: check_report.py --fleet BIN --out DIR [--screenshot PNG]
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

CHECK_LINE = re.compile(r"^  (ok    |FAIL  )(.*?)(  \([^()]*:\d+\))?$")


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def script_checks(stdout):
    """The checks the script printed: (ok, text) in order."""
    out = []
    for line in stdout.splitlines():
        m = CHECK_LINE.match(line)
        if m:
            out.append((m.group(1).strip() == "ok", m.group(2)))
    return out


def open_browser(scratch):
    """A headless Chromium whose temporary files (its profile among them) live in `scratch`,
    with its own background traffic (updates, sync, first-run pages) turned off, so that the
    only requests are the page's own."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--disable-gpu", "--window-size=1400,1400", "--hide-scrollbars",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-quic"):
        opts.add_argument(arg)
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")   # Chromium's sandbox refuses to run as root
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    env = dict(os.environ, TMPDIR=scratch)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver", env=env), options=opts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fleet", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--screenshot")
    args = ap.parse_args()

    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    report = out / "servicing.html"
    if report.exists():
        report.unlink()
    run = subprocess.run([args.fleet, "--scenariox", "library/servicing", "--quiet", "--nosave",
                          "--report", str(report)], capture_output=True, text=True)
    if run.returncode != 0:
        fail("fleet exited with %d:\n%s%s" % (run.returncode, run.stdout, run.stderr))
    expected = script_checks(run.stdout)
    if len(expected) < 10:
        fail("the script printed only %d checks:\n%s" % (len(expected), run.stdout))
    if "report: %s" % report not in run.stdout:
        fail("fleet did not say where the report is")

    url = report.resolve().as_uri()
    scratch = tempfile.mkdtemp(prefix="fleet-browser-")
    driver = open_browser(scratch)
    try:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.__problems = [];
            window.addEventListener('error', function (e) { window.__problems.push('error: ' + e.message); }, true);
            window.addEventListener('unhandledrejection', function (e) { window.__problems.push('rejection: ' + e.reason); });
            document.addEventListener('securitypolicyviolation', function (e) {
              window.__problems.push('blocked: ' + e.blockedURI + ' (' + e.violatedDirective + ')'); });
        """})
        driver.get(url)
        if driver.execute_script("return document.readyState") != "complete":
            fail("the page did not finish loading")

        # No script errors, nothing blocked, nothing in the console above a warning.
        problems = driver.execute_script("return window.__problems")
        if problems:
            fail("the page reported problems: %s" % problems)
        severe = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE"]
        if severe:
            fail("console errors: %s" % severe)

        # No request beyond the file itself.
        requests = []
        for entry in driver.get_log("performance"):
            msg = json.loads(entry["message"])["message"]
            if msg.get("method") == "Network.requestWillBeSent":
                requests.append(msg["params"]["request"]["url"])
        others = [u for u in requests if u != url]
        if others or url not in requests:
            fail("requests other than the report itself: %s (all: %s)" % (others, requests))

        data = driver.execute_script("return JSON.parse(document.getElementById('run-data').textContent)")

        def set_time(t):
            driver.execute_script("""
                var s = document.getElementById('slider');
                s.value = arguments[0];
                s.dispatchEvent(new Event('input', {bubbles: true}));""", t)

        # The checks in the page are the script's, with the same results, in the same order.
        rows = driver.execute_script("""
            return Array.from(document.querySelectorAll('#checks tr.check')).map(function (r) {
              return [r.getAttribute('data-ok') === '1', r.querySelector('td.text').textContent]; });""")
        page = [(bool(ok), text) for ok, text in rows]
        if page != expected:
            fail("checks in the page differ from the script's:\npage:   %s\nscript: %s" % (page, expected))
        count = driver.find_element("id", "check-count").text
        failed = sum(1 for ok, _ in expected if not ok)
        if count != "%d made, %d failed" % (len(expected), failed):
            fail("check count shown as '%s'" % count)
        if driver.find_element("id", "exit-code").get_attribute("data-code") != "0":
            fail("the page shows another exit code than fleet's 0")

        # The slider moves EV1's markers to where the record has it, in both views.
        names = driver.execute_script("""
            return Array.from(document.querySelectorAll('#scene g.view[data-view="0"] g.vessel')).map(function (g) {
              return [g.getAttribute('data-v'), g.querySelector('title').textContent]; });""")
        ev1 = next((int(v) for v, title in names if title.startswith("EV1 ")), None)
        if ev1 is None:
            fail("no marker for EV1 in the scene: %s" % names)
        present = [(s[0], e) for s in data["scene"] for e in s[1] if e[0] == ev1]
        if len(present) < 2:
            fail("EV1 was recorded %d times" % len(present))
        (ta, ea), (tb, eb) = present[0], present[-1]
        if (ea[1], ea[2]) == (eb[1], eb[2]):
            fail("EV1 did not move in the record")

        def marker(view):
            return driver.execute_script("""
                var g = document.querySelector('#scene g.view[data-view="' + arguments[0] + '"] g.vessel[data-v="' + arguments[1] + '"]');
                return [g.getAttribute('transform'), g.getAttribute('display')];""", view, ev1)

        def numbers(transform):
            return [float(x) for x in re.findall(r"-?\d+(?:\.\d+)?", transform or "")]

        for t, e in ((ta, ea), (tb, eb)):
            set_time(t)
            for view in (0, 1):
                transform, display = marker(view)
                want = [e[1 + 2 * view], e[2 + 2 * view]]
                got = numbers(transform)
                if display == "none" or len(got) != 2 or abs(got[0] - want[0]) > 0.01 or abs(got[1] - want[1]) > 0.01:
                    fail("at t = %.2f EV1's marker in view %d is %s (display %s), not at %s" %
                         (t, view, transform, display, want))
        set_time(data["scene"][0][0])
        if marker(0)[1] != "none":
            fail("EV1's marker is shown before EV1 existed")

        # The HUD shown follows the slider: the picture recorded last before the slider's time.
        shots = data["hud"]
        changes = [i for i in range(1, len(shots)) if shots[i][1] != shots[i - 1][1]]
        if not changes:
            fail("the HUD record never changes")
        seen = set()
        for i in (0, changes[0], len(shots) - 1):
            t, picture, focus = shots[i]
            set_time(t)
            shown = driver.execute_script("""
                var h = document.getElementById('hud');
                return [h.getAttribute('data-picture'), h.querySelectorAll('svg text').length, h.textContent];""")
            if shown[0] != str(picture):
                fail("at t = %.2f the HUD shows picture %s, not %d" % (t, shown[0], picture))
            said = driver.find_element("id", "hud-time").text
            if not said.startswith(focus + ", recorded at t = %.2f s" % t):
                fail("at t = %.2f the HUD is said to be '%s', not %s's" % (t, said, focus))
            seen.add(shown[2])
        if len(seen) < 2:
            fail("the HUD text shown did not change with the slider")

        # While EV1 holds the tank the page shows its HUD with the release key.
        holding = next((float(r) for r in driver.execute_script("""
            return Array.from(document.querySelectorAll('#checks tr.check')).filter(function (r) {
              return r.querySelector('td.text').textContent === 'HUD: [G] = Release'; }).map(function (r) {
              return r.getAttribute('data-t'); });""")), None)
        if holding is None:
            fail("no check 'HUD: [G] = Release' in the page")
        set_time(holding)
        if "[G] = Release" not in driver.find_element("id", "hud").text:
            fail("the HUD at t = %.2f does not show '[G] = Release'" % holding)

        if args.screenshot:
            driver.execute_script("window.scrollTo(0, 0)")
            if not driver.save_screenshot(args.screenshot):
                fail("cannot save the screenshot")
        print("report checked in %s: %d checks, %d scene samples, %d HUD pictures, %d bytes" %
              (driver.capabilities.get("browserVersion", "chromium"), len(expected), len(data["scene"]),
               len(data["huds"]), report.stat().st_size))
    finally:
        driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
