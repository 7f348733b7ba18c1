"""The input methods a real-window test types through: GTK's own (the simple context, which
composes dead keys, Compose and Ctrl+Shift+U itself), and IBus, in its default mode, where the
keys are answered later and put back into GTK's queue, and in its synchronous mode. Each is the
environment the application starts with; IBus also needs its daemon on the test's display and
session bus, with a keyboard engine set."""
import pathlib
import subprocess

import harness
from waiting import wait_for


class InputMethod:
    name = "GTK's own input method"
    module = "gtk-im-context-simple"

    def __init__(self, xserver, home):
        self.env = {"GTK_IM_MODULE": self.module}

    def in_use_by(self, pid):
        """Whether process `pid` types through this input method (IBus is a module of its own
        that GTK loads; GTK's own is built in)."""
        loaded = "im-ibus.so" in pathlib.Path(f"/proc/{pid}/maps").read_text()
        return loaded == (self.module == "ibus")

    def stop(self):
        pass


class IBus(InputMethod):
    name = "IBus"
    module = "ibus"
    # A keyboard engine of IBus's own: it composes dead keys, Compose and Ctrl+Shift+U itself.
    engine = "xkb:us::eng"

    def __init__(self, xserver, home):
        super().__init__(xserver, home)
        self.bus = harness.SessionBus()
        env = home.env(xserver.display, self.bus.address)
        self.daemon = subprocess.Popen(
            ["ibus-daemon", "--replace", "--panel", "disable", "--xim"], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The daemon takes engines only once it is up: the first accepted one says so.
        wait_for(lambda: subprocess.run(["ibus", "engine", self.engine], env=env,
                                        capture_output=True).returncode == 0,
                 timeout=60, what="ibus-daemon to take its engine")
        self.env.update({"XMODIFIERS": "@im=ibus", "DBUS_SESSION_BUS_ADDRESS": self.bus.address})

    def stop(self):
        self.daemon.terminate()
        try:
            self.daemon.wait(10)
        except subprocess.TimeoutExpired:
            self.daemon.kill()
        self.bus.stop()


class IBusSync(IBus):
    name = "IBus in its synchronous mode"

    def __init__(self, xserver, home):
        super().__init__(xserver, home)
        self.env["IBUS_ENABLE_SYNC_MODE"] = "1"


ALL = (InputMethod, IBus, IBusSync)
