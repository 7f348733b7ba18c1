"""The screen as perf_table.py's rows read it: where the window and its parts are, a rectangle
of the screen read line by line, and the starts timed until the screen looks as it does at rest
or shows its first paint. A start that never gets there, or whose program has ended by the time
its memory is read, stops the run."""
import ctypes
import subprocess
import time

import harness
import shell_bench
from perf_common import BenchError

SCREEN = shell_bench.SCREEN
WINDOW = shell_bench.WINDOW
LEFT = (SCREEN[0] - WINDOW[0]) // 2
TOP = (SCREEN[1] - WINDOW[1]) // 2
SIDEBAR = (LEFT + 4, TOP + 4, 260, WINDOW[1] - 8)           # x, y, width, height on the screen
EDITOR = (LEFT + 320, TOP + 60, WINDOW[0] - 340, WINDOW[1] - 120)
TODO_LIST = (LEFT + 330, TOP + 230, 500, 200)  # the top rows of the to-do list on the screen


class Region:
    """A rectangle of the screen, read line by line."""

    def __init__(self, screen, rect):
        self.screen, (self.x, self.y, self.width, self.height) = screen, rect

    def grab(self):
        x11 = self.screen.x11
        image = x11.XGetImage(self.screen.dpy, self.screen.root, self.x, self.y, self.width,
                              self.height, 0xFFFFFFFF, 2)
        if not image:
            return []
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p)).contents.value
        line = self.width * 4
        pixels = ctypes.string_at(data, line * self.height)
        x11.XFree(data)
        x11.XFree(image)
        return [pixels[i:i + line] for i in range(0, len(pixels), line)]


def similar(lines, final, tolerance):
    if len(lines) != len(final):
        return False
    differing = sum(1 for a, b in zip(lines, final) if a != b)
    return differing <= tolerance * len(final)


def launch_until_at_rest(app, home, display, region, final=None, tolerance=0.02, quiet=3.0,
                         limit=90.0, what="the start"):
    """Starts the app and waits until `region` shows `final` (or, without one, until it has not
    changed for `quiet` seconds). Answers (seconds to that look, the look, tree memory 3 s later)."""
    blank = region.grab()
    start = time.monotonic()
    process = subprocess.Popen([str(app)], env=home.env(display), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        seen, changed_at, reached = blank, start, None
        while time.monotonic() - start < limit:
            lines = region.grab()
            now = time.monotonic()
            if final is not None:
                if similar(lines, final, tolerance):
                    reached = now - start
                    break
            elif lines != seen:
                seen, changed_at = lines, now
            elif seen != blank and now - changed_at >= quiet:
                reached = changed_at - start
                break
            time.sleep(0.002)
        time.sleep(3.0)
        ended = process.poll()
        memory = shell_bench.tree_memory(process.pid)
    finally:
        shell_bench.kill_tree(process)
    time.sleep(0.5)
    if reached is None:
        look = "the look it has at rest" if final is not None else "a look that stays"
        raise BenchError(f"{what}: the screen never showed {look} within {limit:.0f} s")
    if ended is not None:
        raise BenchError(f"{what}: the application ended with status {ended}")
    return reached, seen if final is None else final, memory


def first_paint(command, env, screen, what):
    """Seconds from exec to the window's first paint (shell_bench.py's measure)."""
    painted, _ = shell_bench.start_to_first_paint(command, env, screen, settle=0.5)
    if painted is None:
        raise BenchError(f"{what}: no paint within 30 s of the start")
    return painted


def bare_paints(xserver, screen, bare, count):
    paints = []
    for _ in range(count):
        home = harness.Home()
        try:
            paints.append(first_paint([str(bare), "--software-rendering"],
                                      home.env(xserver.display), screen, "the bare window"))
        finally:
            home.remove()
    return paints
