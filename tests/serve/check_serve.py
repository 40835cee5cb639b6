#!/usr/bin/env python3
"""`fleet serve` as its viewers see it, over HTTP and the WebSocket: state frames stream at the
run's pace, a key reaches the focus vessel's module, pause stops the clock, malformed and
oversized messages are ignored while the run goes on, a viewer that stops reading does not slow
the run, control passes between viewers, saves stay in the output folder, only the output
folder's files are served, and a server that listens beyond the loopback address refuses every
connection without its token.

usage: check_serve.py --fleet BIN --root DIR --out DIR [--wine PREFIX]
"""
import argparse
import http.client
import os
import pathlib
import socket
import subprocess
import sys
import time

import websocket

from serve_util import Fail, Serve, check, lane

REAL_TIME = 0.8   # simulated seconds per wall second at x1 that still count as keeping real time


def get(host, port, path, headers=None):
    c = http.client.HTTPConnection(host, port, timeout=10)
    c.request("GET", path, headers=headers or {})
    r = c.getresponse()
    body = r.read()
    c.close()
    return r.status, body


def outside_address():
    """An address of this machine other than the loopback one, or None."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.connect(("192.0.2.1", 9))   # no packet is sent: this only picks the outgoing interface
        a = s.getsockname()[0]
    except OSError:
        return None
    finally:
        s.close()
    return None if a.startswith("127.") else a


def command_line(args, out):
    """What fleet serve says to a command line it cannot fly, and its exit codes."""
    busy = socket.socket()
    busy.bind(("127.0.0.1", 0))
    busy.listen(1)
    cases = [([], 2, "scenario"), (["mq36/stowed", "--port", "70000"], 2, "--port"),
             (["mq36/stowed", "--tacc", "0"], 2, "--tacc"), (["mq36/stowed", "--hudsize", "9x9"], 2, "--hudsize"),
             (["mq36/stowed", "--bogus"], 2, "--bogus"), (["nosuch"], 3, "scenario not found"),
             (["mq36/stowed", "--listen", "not-an-address"], 3, "not an address"),
             (["mq36/stowed", "--port", str(busy.getsockname()[1])], 3, "cannot listen")]
    for argv, code, said in cases:
        r = subprocess.run(Serve.command(args.fleet) + ["serve"] + argv + ["--root", args.root, "--out", str(out)],
                           capture_output=True, text=True, timeout=60, env=Serve.environment())
        check(r.returncode == code and said in r.stderr,
              "fleet serve %s: exit %d (not %d), said %r" % (" ".join(argv), r.returncode, code, r.stderr))
    busy.close()
    r = subprocess.run(Serve.command(args.fleet) + ["serve", "--help"], capture_output=True, text=True, timeout=60,
                       env=Serve.environment())
    check(r.returncode == 0 and "--listen" in r.stdout, "fleet serve --help: %d" % r.returncode)


def stream_and_keys(args, out):
    srv = Serve(args.fleet, args.root, str(out), "mq36/stowed")
    try:
        v = srv.viewer()
        first = v.read()
        check(first["type"] == "hello" and first["viewer"] > 0, "the first message is not the hello: %r" % first)
        check("servicing.lua" in first["scripts"], "the script list lacks servicing.lua: %r" % first["scripts"])
        s0 = v.state()
        check(v.control == v.id, "the first viewer has no control")
        check(s0["focus"] == "MQ36" and "<svg" in s0["hud"], "no focus or HUD in the state: %r" % s0["focus"])
        # Frames arrive at about 30 a second, the clock at the wall clock's pace.
        t_wall, n = time.monotonic(), 0
        while time.monotonic() - t_wall < 2:
            s = v.state()
            n += 1
        rate, pace = n / (time.monotonic() - t_wall), (s["t"] - s0["t"]) / (time.monotonic() - t_wall)
        print("frames of state: %.1f a second; simulated seconds per second: %.2f" % (rate, pace))
        check(rate >= 25, "only %.1f frames of state a second" % rate)
        check(REAL_TIME < pace < 1.2, "the run does not keep real time: %.2f" % pace)
        # V deploys the antennas: the module's state changes, and its HUD with it.
        check(lane(s, "HGA")["meaning"] == "stowed", "the HGA is not stowed at the start: %r" % s["lanes"])
        check("Deploy HGAs" in s["hud"], "the HUD does not offer the HGA's key")
        v.key("V")
        s = v.until("the HGA deploying", lambda s: lane(s, "HGA")["meaning"] in ("deploying", "deployed"))
        v.until("the HUD without the HGA's key", lambda s: "Deploy HGAs" not in s["hud"])
        # Pause: the clock stops; resume: it goes on.
        v.send({"type": "pause", "on": True})
        p = v.until("pause", lambda s: s["paused"])
        time.sleep(0.5)
        q = v.state()
        check(q["t"] == p["t"] and q["frame"] == p["frame"], "the clock moved while paused: %s -> %s" % (p["t"], q["t"]))
        v.key("P", ["ctrl"])   # the simulator's own pause key, which the module leaves
        r = v.until("resume by Ctrl+P", lambda s: not s["paused"])
        v.until("the clock going on", lambda s: s["t"] > r["t"] + 0.2)
        # Time acceleration.
        v.send({"type": "tacc", "value": 10})
        a = v.until("time acceleration 10", lambda s: s["tacc"] == 10)
        t_wall = time.monotonic()
        b = v.until("a second at x10", lambda s: time.monotonic() - t_wall > 1)
        check((b["t"] - a["t"]) / (time.monotonic() - t_wall) > 10 * REAL_TIME, "x10 is not ten times as fast")
        v.send({"type": "tacc", "value": 1})
        # Malformed messages: each ignored with a log line, the run goes on, the viewer stays.
        bad = ["not json", "[1, 2]", "{}", '{"type": 3}', '{"type": "warp"}', '{"type": "key", "key": "NOPE", "down": true}',
               '{"type": "key", "key": "N"}', '{"type": "tacc", "value": 1e9}', '{"type": "focus", "vessel": "' + "x" * 300 + '"}',
               '{"type": "camera", "mode": 7}', '{"type": "key", "key": "N", "down": true, "mods": ["hyper"]}']
        for m in bad:
            v.send(m)
        v.ws.send_binary(b"\x00\x01")
        t = v.state()["t"]
        v.until("the run going on", lambda s: s["t"] > t + 0.3)
        log = srv.output()
        check(log.count("message ignored") >= len(bad), "not every malformed message was logged:\n" + log)
        check("binary message: ignored" in log, "the binary message was not logged")
        check(lane(v.last, "louvres status")["meaning"] == "closed", "a malformed key opened the louvres")
        # A message over the limit closes that viewer only.
        big = srv.viewer()
        big.send('{"type": "save", "name": "' + "a" * 5000 + '"}')
        try:
            while True:
                big.read()
        except (websocket.WebSocketException, OSError):
            pass
        t = v.state()["t"]
        v.until("the run going on after the oversized message", lambda s: s["t"] > t + 0.3)
        check("over 4096 bytes" in srv.output(), "the oversized message was not logged")
        # Save now: inside the output folder only.
        v.send({"type": "save", "name": "deployed"})
        n = v.notice()
        check(n.startswith("saved: ") and (out / "deployed.scn").is_file(), "no save: %s" % n)
        check("HGAS " in (out / "deployed.scn").read_text() and "HGAS 0 " not in (out / "deployed.scn").read_text(),
              "the save does not hold the HGA deploying")
        for name in ("../escape", "/tmp/abs", "sub/x", ".hidden"):
            v.send({"type": "save", "name": name})
            check(not v.notice().startswith("saved"), "a save named %r was made" % name)
        check(not (out.parent / "escape.scn").exists(), "a save left the output folder")
        # Files: the output folder's, by plain name, nothing else.
        status, body = get("127.0.0.1", srv.port, "/out/deployed.scn")
        check(status == 200 and b"HGAS" in body, "the saved file is not served: %d" % status)
        (out.parent / "secret.txt").write_text("secret")
        for path in ("/out/../secret.txt", "/out/%2e%2e/secret.txt", "/out/%2E%2E%2Fsecret.txt", "/etc/passwd",
                     "/out//etc/passwd", "/out/", "/../secret.txt"):
            status, body = get("127.0.0.1", srv.port, path)
            check(status == 404 and b"secret" not in body, "%s was answered with %d" % (path, status))
        if not Serve.wine_prefix:   # under wine a link of the Linux file system looks like a plain file
            link = out / "link.txt"
            if not link.exists():
                link.symlink_to(out.parent / "secret.txt")
            status, body = get("127.0.0.1", srv.port, "/out/link.txt")
            check(status == 404, "a link out of the output folder was followed")
        # A page that names this server by another name (DNS rebinding) is refused.
        status, _ = get("127.0.0.1", srv.port, "/", {"Host": "attacker.example:%d" % srv.port})
        check(status == 403, "a request for another host name was answered with %d" % status)
        status, body = get("127.0.0.1", srv.port, "/")
        check(status == 200 and b"/live" in body, "the live page is not served")
        try:
            websocket.create_connection(srv.ws_url(), timeout=5, origin="http://attacker.example")
            raise Fail("a WebSocket from another site's page was accepted")
        except websocket.WebSocketBadStatusException:
            pass
        v.close()
        code = srv.stop()
        check(code == 0, "fleet serve ended with %d:\n%s" % (code, srv.output()))
        check((out / "stowed.scn").is_file(), "the run was not saved at the end")
    finally:
        if srv.proc.poll() is None:
            srv.proc.kill()


def viewers(args, out):
    """Two viewers, one that stops reading: the run keeps its pace; control passes on."""
    srv = Serve(args.fleet, args.root, str(out), "library/servicing")
    try:
        a = srv.viewer()
        s0, t_wall, n = a.state(), time.monotonic(), 0
        while time.monotonic() - t_wall < 3:
            s = a.state()
            n += 1
        rate, pace = n / (time.monotonic() - t_wall), (s["t"] - s0["t"]) / (time.monotonic() - t_wall)
        print("the servicing run with one viewer: %.1f frames of state a second, %.3f simulated seconds a second" %
              (rate, pace))
        check(rate >= 27 and pace > REAL_TIME, "one viewer: %.1f frames a second, %.2f of real time" % (rate, pace))
        # A viewer with a small receive buffer that never reads after its hello.
        slow = srv.viewer(sockopt=((socket.SOL_SOCKET, socket.SO_RCVBUF, 4096),))
        slow.read()
        b = srv.viewer()
        b.state()
        check(a.control == a.id and b.control == a.id, "control is not with the first viewer")
        s0, t_wall = b.state(), time.monotonic()
        while time.monotonic() - t_wall < 3:
            s = b.state()
        pace = (s["t"] - s0["t"]) / (time.monotonic() - t_wall)
        print("with a viewer that reads nothing: %.2f simulated seconds a second, %d frames left out" %
              (pace, s["dropped"]))
        check(pace > REAL_TIME, "a viewer that reads nothing slowed the run: %.2f" % pace)
        check(s["dropped"] > 0, "no frame was left out for the viewer that reads nothing")
        # A watcher's keys are refused until it takes control.
        b.send({"type": "pause", "on": True})
        check("take control" in b.notice(), "a watcher's command was not refused")
        b.send({"type": "control"})
        b.until("control with the second viewer", lambda s: s["control"] == b.id)
        b.send({"type": "pause", "on": True})
        b.until("pause by the second viewer", lambda s: s["paused"])
        b.send({"type": "pause", "on": False})
        latest = b.until("the run going on", lambda s: not s["paused"])["t"]
        # The controller goes away mid-run: control passes to the viewer that came first and the run
        # goes on; a page that connects again sees the current state at once.
        b.ws.sock.close()
        c = srv.viewer()
        check(c.read()["type"] == "hello", "a new page is not greeted first")
        sc = c.until("control back with the first viewer", lambda s: s["control"] == a.id and not s["paused"])
        check(sc["t"] >= latest, "a reconnecting page sees t = %s, from before %s" % (sc["t"], latest))
        c.until("the run going on", lambda st: st["t"] > sc["t"] + 0.5)
        slow.ws.sock.close()
        check(srv.stop() == 0, "fleet serve failed:\n" + srv.output())
    finally:
        if srv.proc.poll() is None:
            srv.proc.kill()


def held_keys(args, out):
    """A key held in the page is held for the focus vessel's direct keys until it is let go;
    the focus and the camera change from the page and by the host's own keys."""
    srv = Serve(args.fleet, args.root, str(out), "pad_beacon/spotlight_on_carrier")

    def intensity(name):
        v.send({"type": "save", "name": name})
        check(v.notice().startswith("saved: "), "no save")
        spt = [l.split() for l in (out / (name + ".scn")).read_text().splitlines() if l.strip().startswith("SPT ")]
        return float(spt[0][4])

    try:
        v = srv.viewer()
        v.read()
        v.state()
        before = intensity("before")
        v.send({"type": "key", "key": "J", "down": True})   # J held dims the light
        time.sleep(1)
        v.send({"type": "key", "key": "J", "down": False})
        held = intensity("held")
        time.sleep(0.5)
        after = intensity("after")
        check(held < before - 0.05, "holding J did not dim the light: %g -> %g" % (before, held))
        check(after == held, "the light went on dimming after J was let go: %g -> %g" % (held, after))
        # A key still held when its viewer goes away is let go.
        v.send({"type": "key", "key": "J", "down": True})
        time.sleep(0.3)
        v.ws.sock.close()
        v = srv.viewer()
        v.read()
        v.state()
        gone = intensity("gone")
        time.sleep(0.5)
        check(intensity("later") == gone, "J stayed held after its viewer left")
        # Focus and camera, from the page and by the host's own keys F3 and F1.
        v.send({"type": "focus", "vessel": "Carrier"})
        v.until("the focus on the carrier", lambda s: s["focus"] == "Carrier")
        v.send({"type": "focus", "vessel": "nosuch"})
        check("cannot go to nosuch" in v.notice(), "a focus on no vessel was not refused")
        v.key("F3")
        v.until("F3 passing the focus on", lambda s: s["focus"] == "Spotlight")
        v.send({"type": "camera", "mode": 1})
        v.until("the external camera", lambda s: s["camera"] == 1)
        v.key("F1")
        v.until("F1 back to the cockpit", lambda s: s["camera"] == 0)
        check(srv.stop() == 0, "fleet serve failed:\n" + srv.output())
    finally:
        if srv.proc.poll() is None:
            srv.proc.kill()


def scripts(args, out):
    """A script of the page's list started from the page, only one at a time."""
    srv = Serve(args.fleet, args.root, str(out), "mq36/stowed")
    try:
        v = srv.viewer()
        v.read()
        check(v.state()["script"] is None, "a script runs in a scenario without one")
        for name in ("nosuch.lua", "../Scenarios/x.lua", "lib/fleetlib.lua"):
            v.send({"type": "script", "name": name})
            check(v.notice().startswith("no script"), "the script %r was not refused" % name)
        v.send({"type": "script", "name": "mq36_mechanisms.lua"})
        s = v.until("the script running", lambda s: s["script"] and s["script"]["status"] == "running")
        check(s["script"]["name"] == "Script/mq36_mechanisms.lua", "the script is named %r" % s["script"]["name"])
        v.until("the script's V deploying the HGA", lambda s: lane(s, "HGA")["meaning"] != "stowed")
        v.send({"type": "script", "name": "mq36_mechanisms.lua"})
        check(v.notice().startswith("a script is running"), "a second script was started beside the first")
        check(srv.stop() == 0, "fleet serve failed:\n" + srv.output())
    finally:
        if srv.proc.poll() is None:
            srv.proc.kill()


def token(args, out):
    """Listening beyond the loopback address: every connection needs the printed token."""
    srv = Serve(args.fleet, args.root, str(out), "mq36/stowed", "--listen", "0.0.0.0")
    try:
        check(len(srv.token) >= 32, "no token printed: %s" % srv.output())
        hosts = ["127.0.0.1"] + ([outside_address()] if outside_address() else [])
        for host in hosts:
            for path in ("/", "/report", "/out/x", "/?token=wrong", "/?token=" + srv.token[:-1]):
                status, body = get(host, srv.port, path)
                check(status == 403 and b"<html" not in body.lower(), "%s%s without the token: %d" % (host, path, status))
            for t in ("", "wrong"):
                try:
                    websocket.create_connection(srv.ws_url(host, t), timeout=5)
                    raise Fail("a WebSocket from %s without the token was accepted" % host)
                except websocket.WebSocketBadStatusException:
                    pass
            status, body = get(host, srv.port, "/?token=" + srv.token)
            check(status == 200 and b"/live" in body, "the page with the token: %d" % status)
            v = srv.viewer(host)
            check(v.read()["type"] == "hello", "the WebSocket with the token from %s" % host)
            v.close()
        print("token required from", ", ".join(hosts))
        check(srv.stop() == 0, "fleet serve failed:\n" + srv.output())
    finally:
        if srv.proc.poll() is None:
            srv.proc.kill()
    # By default only the loopback address listens.
    outside = outside_address()
    if outside:
        srv = Serve(args.fleet, args.root, str(out), "mq36/stowed")
        try:
            check(srv.host == "127.0.0.1", "the default address is %s" % srv.host)
            try:
                socket.create_connection((outside, srv.port), timeout=5).close()
                raise Fail("the default server is reachable at %s" % outside)
            except (ConnectionRefusedError, socket.timeout):
                pass
            srv.stop()
        finally:
            if srv.proc.poll() is None:
                srv.proc.kill()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fleet", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--wine", help="the wine prefix to run the Windows build's fleet.exe in")
    args = ap.parse_args()
    Serve.wine_prefix = args.wine
    base = pathlib.Path(args.out)
    try:
        for test in (command_line, stream_and_keys, held_keys, viewers, scripts, token):
            out = base / test.__name__ / "out"
            out.mkdir(parents=True, exist_ok=True)
            for f in out.iterdir():
                f.unlink()
            test(args, out)
            print("ok  " + test.__name__)
    except Fail as e:
        print("FAIL: %s" % e)
        sys.exit(1)


if __name__ == "__main__":
    main()
