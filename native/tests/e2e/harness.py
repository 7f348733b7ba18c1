"""End-to-end harness for the real application window.

Each test gets a private X server (Xvfb on a free display), a fresh set of XDG folders (data,
config, cache) so that the application data directory, the default browser and the mail client
are the test's own, and, where the page must be driven, a WebKitWebDriver session that starts
the application binary with `--automation`. Only the Python standard library is used; WebDriver
is spoken over plain HTTP with urllib.

Environment: QM_APP is the application binary (the CMake test sets it), QM_ARTIFACTS the folder
for screenshots (default <repo>/artifacts).
"""
import base64
import json
import os
import pathlib
import shutil
import socket
import subprocess
import tempfile
import textwrap
import threading
import urllib.error
import unittest
import urllib.request

REPO = pathlib.Path(__file__).resolve().parents[3]
APP = os.environ.get("QM_APP", str(REPO / "build/native/src/main/quillmarsh"))
ARTIFACTS = pathlib.Path(os.environ.get("QM_ARTIFACTS", str(REPO / "artifacts")))
IDENTIFIER = "org.quillmarsh.app"

# The waits and the X display's windows have modules of their own; tests reach them through the
# harness as before (harness.wait_for, harness.find_window).
from waiting import wait_for, wait_for_value  # noqa: E402,F401
from x_windows import (close_window, drag_to_row, find_window, input_focus,  # noqa: E402,F401
                       shown_windows, window_colours, window_pid, xdotool)


def running(program):
    """Whether a process of this machine runs `program` (for a script: has it in its command
    line)."""
    wanted = os.fsencode(program)
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if wanted in (entry / "cmdline").read_bytes().split(b"\0"):
                return True
        except OSError:
            pass  # ended meanwhile
    return False


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class XServer:
    """A private Xvfb, told to pick a free display number itself. Its keys do not repeat: on a
    busy machine xdotool may release a key it pressed only after the repeat delay, and the
    server would then type that key again."""

    def __init__(self, width=1600, height=1000):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset", "-r"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Home:
    """Temporary XDG folders with a fake default browser and mail client that only record what
    they were asked to open."""

    def __init__(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="quillmarsh-e2e-"))
        self.data = self.root / "data"
        self.config = self.root / "config"
        self.cache = self.root / "cache"
        self.runtime = self.root / "runtime"
        for folder in (self.data / "applications", self.config, self.cache, self.runtime):
            folder.mkdir(parents=True)
        self.runtime.chmod(0o700)
        self.opened_log = self.root / "opened.log"
        self.open_handler = handler = self.root / "record-open"
        handler.write_text(textwrap.dedent(f"""\
            #!/bin/sh
            printf '%s %s\\n' "$1" "$2" >> '{self.opened_log}'
            """))
        handler.chmod(0o755)
        for name, kind in (("fake-browser", "x-scheme-handler/http;x-scheme-handler/https;"),
                           ("fake-mail", "x-scheme-handler/mailto;")):
            (self.data / "applications" / f"{name}.desktop").write_text(textwrap.dedent(f"""\
                [Desktop Entry]
                Type=Application
                Name={name}
                Exec={handler} {name} %u
                MimeType={kind}
                NoDisplay=true
                """))
        (self.config / "mimeapps.list").write_text(textwrap.dedent("""\
            [Default Applications]
            x-scheme-handler/http=fake-browser.desktop
            x-scheme-handler/https=fake-browser.desktop
            x-scheme-handler/mailto=fake-mail.desktop
            """))

    @property
    def app_data_dir(self):
        return self.data / IDENTIFIER

    @property
    def db_file(self):
        return self.app_data_dir / "quillmarsh.db"

    def opened(self):
        if not self.opened_log.exists():
            return []
        return [line.split(" ", 1) for line in self.opened_log.read_text().splitlines()]

    def env(self, display, bus=None):
        """The environment of a process of this home on `display` (None: no display). `bus` is
        the session bus address; by default there is none, and GLib starts one per display as
        it would in a bare X session."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "WAYLAND_", "DBUS_SESSION"))}
        env.update({
            "DISPLAY": display or "",
            "XDG_DATA_HOME": str(self.data),
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "GTK_USE_PORTAL": "0",
            "GIO_USE_VFS": "local",
            "NO_AT_BRIDGE": "1",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        })
        if display is None:
            env.pop("DISPLAY")
        if bus is not None:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class OutputReader:
    """Collects a process's output lines on a thread so the pipe never fills up."""

    def __init__(self, stream):
        self.lines = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._pump, args=(stream,), daemon=True)
        self._thread.start()

    def _pump(self, stream):
        for raw in iter(stream.readline, b""):
            with self._lock:
                self.lines.append(raw.decode("utf-8", errors="replace").rstrip("\n"))
        stream.close()

    def snapshot(self):
        with self._lock:
            return list(self.lines)

    def join(self, timeout=10):
        """All the lines, once the stream has ended (the process and its children are gone)."""
        self._thread.join(timeout)
        return self.snapshot()


class WebDriverError(Exception):
    pass


class Session:
    """One WebKitWebDriver session driving the application's window."""

    def __init__(self, xserver, home, extra_args=(), binary=APP, env=None):
        """`env`: variables the application starts with besides the home's (an input method's)."""
        self.port = free_port()
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            env={**home.env(xserver.display), **(env or {})},
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.stdout = OutputReader(self.driver.stdout)
        self.stderr = OutputReader(self.driver.stderr)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_for(self._ready, what="WebKitWebDriver")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": str(binary), "args": ["--automation", *extra_args]}}}}
        # Starting the program and its web processes is slow on a loaded machine: a deadline,
        # not a pace.
        self.id = self._request("POST", "/session", caps, timeout=120)["sessionId"]
        wait_for(lambda: self.execute("return document.readyState") == "complete"
                 and self.execute("return !!document.querySelector('#root > *')"),
                 what="the page to render")

    def _ready(self):
        try:
            return self._request("GET", "/status", timeout=2)["ready"]
        except (OSError, WebDriverError):
            return False

    def _request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError(error.read().decode(errors="replace")) from None

    def execute(self, script, *args):
        return self._request("POST", f"/session/{self.id}/execute/sync",
                             {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self._request("POST", f"/session/{self.id}/execute/async",
                             {"script": script, "args": list(args)})

    def invoke(self, command, args=None):
        """Calls a command through the page's transport; answers ("ok", value) or ("error", text)."""
        result = self.execute_async(
            """
            const [command, argsJson, done] = arguments;
            window.__QUILLMARSH_TRANSPORT__.invoke(command, argsJson).then(
              (value) => done(["ok", value === undefined ? "<undefined>" : value]),
              (error) => done(["error", error instanceof Error ? error.message : String(error)]));
            """, command, "" if args is None else json.dumps(args))
        return tuple(result)

    def call(self, command, args=None):
        kind, value = self.invoke(command, args)
        if kind != "ok":
            raise AssertionError(f"{command} failed: {value}")
        return value

    def screenshot(self, name):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        path = ARTIFACTS / name
        path.write_bytes(base64.b64decode(self._request("GET", f"/session/{self.id}/screenshot")))
        return path

    def reload(self, ready="true", what="the reloaded page"):
        """Reloads the page and waits until the new document has loaded and `ready` (a script
        expression) holds in it; the old document, still answering for a moment, never counts."""
        self.execute("window.__beforeReload = true; location.reload()")

        def reloaded():
            try:
                return self.execute("return !window.__beforeReload && document.readyState === "
                                    f"'complete' && !!({ready})")
            except WebDriverError:
                return False  # between the two documents
        wait_for(reloaded, what=what)

    def type_into(self, selector, text):
        """Types `text` into the element that `selector` finds, as the keyboard would."""
        element = self._request("POST", f"/session/{self.id}/element",
                                {"using": "css selector", "value": selector})
        element_id = next(iter(element.values()))
        self._request("POST", f"/session/{self.id}/element/{element_id}/value", {"text": text})

    def window_rect(self):
        return self._request("GET", f"/session/{self.id}/window/rect")

    def set_window_rect(self, **rect):
        return self._request("POST", f"/session/{self.id}/window/rect", rect)

    def close(self):
        try:
            if self.id:
                self._request("DELETE", f"/session/{self.id}", timeout=15)
        except (OSError, WebDriverError):
            pass
        finally:
            self.id = None
            self.driver.terminate()
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                self.driver.kill()


class AppProcess:
    """The application started directly (no WebDriver), with its output collected."""

    def __init__(self, home, display, args=(), bus=None):
        self.process = subprocess.Popen([APP, *args], env=home.env(display, bus),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.stdout = OutputReader(self.process.stdout)
        self.stderr = OutputReader(self.process.stderr)

    def wait(self, timeout=30):
        return self.process.wait(timeout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(5)


class PngServer:
    """A loopback HTTP server that answers every GET with a one-pixel PNG: an image by address."""

    PNG = base64.b64decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")

    def __init__(self):
        import http.server

        png = self.PNG

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(png)))
                self.end_headers()
                self.wfile.write(png)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/pixel.png"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class SessionBus:
    """A private D-Bus session bus, so tests that meet on a bus meet only each other."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nosyslog", f"--print-address={write_end}"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.address = pipe.readline().strip()
        if not self.address:
            self.process.kill()
            raise RuntimeError("dbus-daemon did not start")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def open_files(pid):
    """The paths of the files that process `pid` has open now."""
    paths = set()
    for fd in pathlib.Path(f"/proc/{pid}/fd").iterdir():
        try:
            paths.add(os.readlink(fd))
        except OSError:
            pass  # closed meanwhile
    return paths


def sqlite(db_file, sql):
    # The application holds the file open and may be writing: wait for its lock like it would.
    return subprocess.run(["sqlite3", "-batch", "-noheader", "-cmd", ".timeout 5000",
                           str(db_file), sql], check=True,
                          capture_output=True, text=True).stdout.strip()


class SharedWindowTestCase(unittest.TestCase):
    """Tests that share one window: one X server, one home and one WebDriver session for the
    whole class."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer(1600, 1000)
        cls.home = Home()
        cls.session = Session(cls.x, cls.home)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.x.stop()
        cls.home.remove()

    def reload(self):
        self.session.reload("document.querySelector('#root > *')")
