"""The few W3C WebDriver commands the measurements need, sent to WebKitWebDriver over HTTP on
loopback, as the end-to-end tests drive the program."""

import json
import socket
import urllib.error
import urllib.request

from .base import wait_for
from .processes import Started


class WebDriver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None, timeout=120):
        url = self.base + (f"/session/{self.session}" if self.session and path != "/session" else "") + path
        data = json.dumps(body if body is not None else {}).encode() if method == "POST" else None
        request = urllib.request.Request(url, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return json.loads(answer.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise RuntimeError(f"WebDriver {method} {path}: {error.read().decode(errors='replace')[:500]}") from None

    def reachable(self):
        try:
            return bool(self.call("GET", "/status", timeout=2))
        except OSError:
            return False

    def start(self, binary, arguments=()):
        value = self.call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": str(binary), "args": list(arguments)}}}})
        self.session = value["sessionId"]
        self.call("POST", "/timeouts", {"script": 120000})

    def end(self):
        if self.session:
            try:
                self.call("DELETE", "", timeout=30)
            except (OSError, RuntimeError):
                pass
            self.session = None

    def run(self, script, *arguments):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(arguments)})

    def run_async(self, script, *arguments):
        return self.call("POST", "/execute/async", {"script": script, "args": list(arguments)})

    def find(self, css, text=None, timeout=60):
        """The first element that matches css (and holds text), once there is one."""
        def found():
            script = ("for (const e of document.querySelectorAll(arguments[0])) "
                      "if (arguments[1] === null || e.textContent.includes(arguments[1])) return e; return null;")
            return self.run(script, css, text)
        return wait_for(found, timeout, f"{css} {text or ''}".strip())

    def click(self, element):
        key = next(iter(element))
        self.call("POST", f"/element/{element[key]}/click")

    def type(self, element, text):
        key = next(iter(element))
        self.call("POST", f"/element/{element[key]}/value", {"text": text})

    def windows(self):
        return self.call("GET", "/window/handles")

    def switch_to(self, handle):
        self.call("POST", "/window", {"handle": handle})


def start_driver(env, log_path):
    """WebKitWebDriver on a free loopback port, and a client of it."""
    for _ in range(5):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        process = Started(["WebKitWebDriver", f"--port={port}"], env, log_path)
        driver = WebDriver(port)
        try:
            wait_for(lambda: process.process.poll() is not None or driver.reachable(), 20, "WebKitWebDriver")
        except RuntimeError:
            pass
        if process.process.poll() is None and driver.reachable():
            return process, driver
        process.stop()
    raise RuntimeError(f"WebKitWebDriver did not start (see {log_path})")
