"""Headless Chromium driven over the DevTools protocol on a pipe, with the
standard library only: start a browser, open a page, evaluate JavaScript in it
and wait for what it says.

Chromium reads protocol messages from its descriptor 3 and writes them to its
descriptor 4, each a JSON object ended by a zero byte."""

import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

CHROMIUM_FLAGS = [
    "--headless=new",
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--autoplay-policy=no-user-gesture-required",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    "--disable-features=Translate,MediaRouter,OptimizationHints",
    "--mute-audio",
    "--disable-dev-shm-usage",  # containers often have a small /dev/shm
    "--remote-debugging-pipe",
]


class BrowserError(RuntimeError):
    pass


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """One headless browser with one page; use as a context manager."""

    def __init__(self, width=1024, height=768, extra_flags=()):
        executable = find_chromium()
        if executable is None:
            raise BrowserError("no chromium found")
        self._profile = tempfile.mkdtemp(prefix="morvendel-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        flags = list(CHROMIUM_FLAGS) + [
            f"--user-data-dir={self._profile}",
            f"--window-size={width},{height}",
        ] + list(extra_flags)
        if os.geteuid() == 0:
            flags.append("--no-sandbox")

        def wire_pipe():
            # Via high numbers first: either end may already be 3 or 4.
            reading = os.dup2(to_browser_r, 100)
            writing = os.dup2(from_browser_w, 101)
            os.dup2(reading, 3)
            os.dup2(writing, 4)
            os.close(reading)
            os.close(writing)

        self._process = subprocess.Popen(
            [executable] + flags + ["about:blank"],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            preexec_fn=wire_pipe,
            close_fds=False,  # descriptors 3 and 4 must reach the browser
        )
        os.close(to_browser_r)
        os.close(from_browser_w)
        os.set_inheritable(self._to_browser, False)
        self._next_id = 0
        self._replies = {}
        self._events = []
        self._lock = threading.Condition()
        self._closed = False
        self._stderr_lines = []
        threading.Thread(target=self._read_messages, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()
        self.session = None
        self.console = []  # (type, text) of every console message, in order
        self._open_page(width, height)

    # The protocol.

    def _read_messages(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buffer += chunk
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                message = json.loads(raw)
                with self._lock:
                    if "id" in message:
                        self._replies[message["id"]] = message
                    else:
                        self._on_event(message)
                        self._events.append(message)
                    self._lock.notify_all()
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def _read_stderr(self):
        for line in self._process.stderr:
            self._stderr_lines.append(line.decode(errors="replace").rstrip())
            del self._stderr_lines[:-200]

    def _on_event(self, message):
        if message.get("method") == "Runtime.consoleAPICalled":
            params = message["params"]
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
        elif message.get("method") == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            self.console.append(("exception", text))
        elif message.get("method") == "Log.entryAdded":
            # The browser's own entries, a failed request's among them.
            entry = message["params"]["entry"]
            self.console.append((entry.get("level"), f"{entry.get('text')} {entry.get('url', '')}".rstrip()))

    def send(self, method, params=None, session=True, timeout=60):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies:
                if self._closed:
                    raise BrowserError(f"browser closed during {method}: {self.stderr_tail()}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BrowserError(f"no reply to {method} in {timeout} s")
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise BrowserError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def _open_page(self, width, height):
        target = self.send("Target.createTarget", {"url": "about:blank"},
                           session=False)
        attached = self.send("Target.attachToTarget", {"targetId": target["targetId"], "flatten": True},
                             session=False)
        self.session = attached["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.send("Log.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    # What tests use.

    def navigate(self, url, timeout=60):
        with self._lock:
            self._events.clear()
        self.send("Page.navigate", {"url": url})
        self.wait_for_event("Page.loadEventFired", timeout)

    def events(self, method):
        """The parameters of every event `method` since the page was opened."""
        with self._lock:
            return [event.get("params", {}) for event in self._events if event.get("method") == method]

    def wait_for_event(self, method, timeout=60, where=None):
        """The first event `method` since the page was opened (for which
        `where(params)` holds, when given), taken out of the list."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for i, event in enumerate(self._events):
                    if event.get("method") == method and (where is None or where(event.get("params", {}))):
                        return self._events.pop(i)
                left = deadline - time.monotonic()
                if self._closed or left <= 0:
                    raise BrowserError(f"no {method} in {timeout} s")
                self._lock.wait(left)

    def evaluate(self, expression, timeout=60):
        """The value of a JavaScript expression; promises are awaited."""
        result = self.send("Runtime.evaluate", {
            "expression": expression,
            "awaitPromise": True,
            "returnByValue": True,
            "timeout": int(timeout * 1000),
        }, timeout=timeout + 5)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise BrowserError(f"page threw: {text}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60, interval=0.05):
        """Polls until the expression is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError(f"timed out after {timeout} s waiting for: {expression}\n"
                                   f"console: {self.console[-20:]}")
            time.sleep(interval)

    def key(self, key, code, key_code, modifiers=0):
        """A key pressed and released; modifiers as the protocol counts them (1 Alt, 2 Ctrl, 4 Meta, 8 Shift)."""
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {
                "type": kind, "key": key, "code": code, "modifiers": modifiers,
                "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code,
            })

    def click(self, x, y, count=1):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {
                "type": kind, "x": x, "y": y, "button": "left", "clickCount": count,
            })

    def stderr_tail(self):
        return "\n".join(self._stderr_lines[-20:])

    def close(self):
        try:
            if not self._closed:
                self.send("Browser.close", session=False, timeout=10)
        except BrowserError:
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        self._process.stderr.close()
        shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
