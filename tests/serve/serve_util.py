"""Starting `fleet serve` for a test and talking to it as a viewer does (python3-websocket)."""
import json
import os
import re
import signal
import subprocess
import threading
import time

import websocket

ADDRESS = re.compile(r"live at (http://(\S+?):(\d+)/(\?token=(\w+))?)")


class Fail(Exception):
    pass


def check(cond, msg):
    if not cond:
        raise Fail(msg)


class Serve:
    """One `fleet serve` process; its output is gathered on a thread of its own."""

    # The Windows build's fleet.exe runs under wine in the build's own prefix (set by the tests'
    # --wine PREFIX), started as wine itself so that Ctrl+C (SIGINT) reaches the program.
    wine_prefix = None

    @staticmethod
    def command(fleet):
        return ["wine", fleet] if Serve.wine_prefix else [fleet]

    @staticmethod
    def environment():
        env = dict(os.environ)
        if Serve.wine_prefix:
            env.update(WINEPREFIX=Serve.wine_prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        return env

    def __init__(self, fleet, root, out, scenario, *extra):
        self.proc = subprocess.Popen(Serve.command(fleet) + ["serve", scenario, "--port", "0", "--root", root,
                                                             "--out", out] + list(extra),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                     env=Serve.environment())
        self.lines = []
        self.url = None
        self.token = ""
        got = threading.Event()

        def gather():
            for line in self.proc.stdout:
                self.lines.append(line.rstrip("\n"))
                m = ADDRESS.search(line)
                if m and not got.is_set():
                    self.url, self.host, self.port = m.group(1), m.group(2), int(m.group(3))
                    self.token = m.group(5) or ""
                    got.set()
            got.set()

        self.reader = threading.Thread(target=gather, daemon=True)
        self.reader.start()
        got.wait(30)
        check(self.url, "fleet serve did not say where it listens:\n" + self.output())

    def output(self):
        return "\n".join(self.lines)

    def ws_url(self, host=None, token=None):
        token = self.token if token is None else token
        return "ws://%s:%d/live%s" % (host or "127.0.0.1", self.port, "?token=" + token if token else "")

    def viewer(self, host=None, token=None, **kw):
        return Viewer(websocket.create_connection(self.ws_url(host, token), timeout=10, **kw))

    def stop(self):
        """Ctrl+C, as a user stops it: the run is saved and the process ends with its code."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
        try:
            code = self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Fail("fleet serve did not stop on SIGINT:\n" + self.output())
        self.reader.join(5)
        return code


class Viewer:
    def __init__(self, ws):
        self.ws = ws
        self.id = 0
        self.control = 0
        self.notices = []
        self.last = None

    def send(self, obj):
        self.ws.send(json.dumps(obj) if not isinstance(obj, str) else obj)

    def read(self):
        data = self.ws.recv()
        if not data:   # the server closed the connection
            raise websocket.WebSocketConnectionClosedException("closed by the server")
        m = json.loads(data)
        if m["type"] == "hello":
            self.id = m["viewer"]
            self.hello = m
        elif m["type"] == "control":
            self.control = m["viewer"]
        elif m["type"] == "notice":
            self.notices.append(m["text"])
        elif m["type"] == "state":
            self.last = m
            self.control = m["control"]
        return m

    def state(self):
        while True:
            m = self.read()
            if m["type"] == "state":
                return m

    def until(self, what, cond, seconds=10):
        """The first state for which cond holds, within `seconds` of wall time."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            s = self.state()
            if cond(s):
                return s
        raise Fail("no state with %s within %g s; the last: t=%s" % (what, seconds, self.last and self.last["t"]))

    def notice(self, seconds=10):
        end = time.monotonic() + seconds
        n = len(self.notices)
        while time.monotonic() < end and len(self.notices) == n:
            self.read()
        check(len(self.notices) > n, "no notice came")
        return self.notices[-1]

    def key(self, name, mods=()):
        self.send({"type": "key", "key": name, "down": True, "mods": list(mods)})
        self.send({"type": "key", "key": name, "down": False, "mods": list(mods)})

    def close(self):
        self.ws.close()


def lane(state, name):
    for l in state["lanes"]:
        if l["name"] == name:
            return l
    return None
