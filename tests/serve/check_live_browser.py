#!/usr/bin/env python3
"""The live page of `fleet serve` in headless Chromium (through chromedriver), as a user flies
with it: with the imaging satellite in focus, V pressed in the page deploys its antennas (the
HGA lane and the HUD change, the record's timeline shows it, a save holds it); pause stops the
clock; the spotlight's input box is answered in the page; two pages watch one run, one is killed
mid-run, and the run and the other page go on (control passes to it). Leaves a screenshot.

usage: check_live_browser.py --fleet BIN --root DIR --out DIR [--screenshot PNG]
"""
import argparse
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "report"))
from check_report import open_browser  # noqa: E402  (the report test's Chromium, set up the same way)
from serve_util import Fail, Serve, check  # noqa: E402


def wait(what, fn, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        v = fn()
        if v:
            return v
        time.sleep(0.1)
    raise Fail("waited %g s for %s" % (seconds, what))


class Page:
    def __init__(self, url, scratch, name):
        os.makedirs(os.path.join(scratch, name), exist_ok=True)
        self.driver = open_browser(os.path.join(scratch, name))
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.__problems = [];
            window.addEventListener('error', function (e) { window.__problems.push('error: ' + e.message); }, true);
            document.addEventListener('securitypolicyviolation', function (e) {
              window.__problems.push('blocked: ' + e.blockedURI + ' (' + e.violatedDirective + ')'); });
        """})
        self.driver.get(url)
        wait("the page to connect", lambda: self.data("connected") == "1" and float(self.data("t")) > 0)

    def js(self, code, *args):
        return self.driver.execute_script(code, *args)

    def data(self, name):
        return self.js("return document.getElementById('live-panel').dataset[arguments[0]]", name)

    def t(self):
        return float(self.data("t"))

    def lane(self, name):
        return self.js("""var r = document.querySelector('#lanes tr[data-lane="' + arguments[0] + '"]');
                          return r ? r.cells[1].textContent : null;""", name)

    def text(self, id_):
        return self.driver.find_element("id", id_).text

    def press(self, key, hold=0.1):
        """A key pressed and let go on the page, as a user's keyboard sends it."""
        from selenium.webdriver.common.action_chains import ActionChains
        self.driver.find_element("id", "live-hud").click()
        ActionChains(self.driver).key_down(key).pause(hold).key_up(key).perform()

    def problems(self):
        return self.js("return window.__problems")

    def browser_pids(self):
        out = subprocess.run(["pgrep", "-P", str(self.driver.service.process.pid)], capture_output=True, text=True)
        return [int(p) for p in out.stdout.split()]


def close(srv, *pages):
    """What a test leaves open, whether it passed or failed: its browsers (one may be gone
    already) and its server, if still running."""
    for page in pages:
        if page:
            try:
                page.driver.quit()
            except Exception:
                pass
    if srv.proc.poll() is None:
        srv.proc.kill()


def fly_by_keys(args, out, scratch):
    srv = Serve(args.fleet, args.root, str(out), "mq36/stowed")
    page = None
    try:
        page = Page(srv.url, scratch, "keys")
        check(page.data("focus") == "MQ36", "the imaging satellite is not in focus")
        check(page.text("control-state") == "you have control", "the page has no control: " + page.text("control-state"))
        check(page.lane("HGA") == "stowed", "the HGA lane shows %r" % page.lane("HGA"))
        check("Deploy HGAs" in page.text("live-hud"), "the HUD does not offer the HGA's key")
        page.press("v")
        wait("the HGA deploying", lambda: page.lane("HGA") in ("deploying", "deployed"))
        wait("the HUD without the HGA's key", lambda: "Deploy HGAs" not in page.text("live-hud"))
        # The record of the run (the report's viewer) shows the lane change once it is reloaded.
        def timeline_has(word):
            return page.js("""var t = document.querySelector('[data-part="timeline"]');
                return !!t && t.textContent.indexOf(arguments[0]) >= 0;""", word)
        wait("the record's timeline to show the HGA deploying", lambda: timeline_has("deploying"), 20)
        # Pause: the clock stops; the button resumes it.
        page.driver.find_element("id", "pause").click()
        wait("pause", lambda: page.data("paused") == "1")
        t = page.t()
        time.sleep(0.6)
        check(page.t() == t, "the clock moved while paused: %s -> %s" % (t, page.t()))
        check(page.text("run-state") == "paused", "the page does not say paused")
        page.driver.find_element("id", "pause").click()
        wait("the clock going on", lambda: page.data("paused") == "0" and page.t() > t + 0.2)
        # Save now, in the output folder.
        page.driver.find_element("id", "save-name").send_keys("hga")
        page.driver.find_element("id", "save").click()
        wait("the save", lambda: page.text("notice").startswith("saved: "))
        saved = (out / "hga.scn").read_text()
        check("HGAS 0 " not in saved and "HGAS " in saved, "the save does not hold the HGA deploying")
        check(not page.problems(), "the page reported problems: %s" % page.problems())
        check(srv.stop() == 0, "fleet serve failed:\n" + srv.output())
    finally:
        close(srv, page)


def input_box(args, out, scratch):
    srv = Serve(args.fleet, args.root, str(out), "pad_beacon/spotlight_on_carrier")
    page = None
    try:
        page = Page(srv.url, scratch, "box")
        check(page.data("focus") == "Spotlight", "the spotlight is not in focus")
        page.press("n")
        wait("the range box", lambda: page.js("return !document.getElementById('box').hidden"))
        check("Range" in page.text("box-title"), "the box is titled %r" % page.text("box-title"))
        field = page.driver.find_element("id", "box-text")
        field.clear()
        field.send_keys("42\n")
        wait("the box to close", lambda: page.js("return document.getElementById('box').hidden"))
        page.driver.find_element("id", "save-name").send_keys("range")
        page.driver.find_element("id", "save").click()
        wait("the save", lambda: page.text("notice").startswith("saved: "))
        spt = [l for l in (out / "range.scn").read_text().splitlines() if l.strip().startswith("SPT ")]
        check(spt and abs(float(spt[0].split()[2]) - 42) < 1e-6, "the range was not answered: %s" % spt)
        check(not page.problems(), "the page reported problems: %s" % page.problems())
        check(srv.stop() == 0, "fleet serve failed:\n" + srv.output())
    finally:
        close(srv, page)


def two_viewers(args, out, scratch, screenshot):
    srv = Serve(args.fleet, args.root, str(out), "library/servicing")
    a = b = None
    try:
        a = Page(srv.url, scratch, "a")
        b = Page(srv.url, scratch, "b")
        wait("the second page to watch", lambda: b.text("control-state").startswith("viewer "))
        check(a.text("control-state") == "you have control", "the first page has no control")
        # Chromium of the first page is killed; the run and the second page go on.
        for pid in a.browser_pids():
            os.kill(pid, signal.SIGKILL)
        t = b.t()
        wait("control to pass to the second page", lambda: b.text("control-state") == "you have control", 40)
        wait("the clock going on", lambda: b.t() > t + 2, 20)
        check(srv.proc.poll() is None, "the run stopped with the first page")
        if screenshot:
            wait("EV1 in the scene", lambda: b.t() > 25, 40)
            b.driver.set_window_size(1400, 1200)
            time.sleep(2.5)   # the record is rebuilt and sent every 2 s
            b.driver.save_screenshot(screenshot)
        check(not b.problems(), "the page reported problems: %s" % b.problems())
        check(srv.stop() == 0, "fleet serve failed:\n" + srv.output())
    finally:
        close(srv, a, b)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fleet", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--screenshot")
    args = ap.parse_args()
    base = pathlib.Path(args.out)
    scratch = tempfile.mkdtemp(prefix="fleet-live-browser-")
    try:
        for test in (fly_by_keys, input_box, two_viewers):
            out = base / test.__name__ / "out"
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir(parents=True)
            if test is two_viewers:
                test(args, out, scratch, args.screenshot)
            else:
                test(args, out, scratch)
            print("ok  " + test.__name__)
    except Fail as e:
        print("FAIL: %s" % e)
        sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
