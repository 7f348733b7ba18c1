#!/usr/bin/env python3
"""On-demand benchmark of the application's start over stores of different sizes; never a test.

  python3 native/bench/startup_bench.py [--build DIR] [--runs N] [--pages N ...]
                                        [--compare BINARY ...]

For each store size (default 10 and 10,000 pages, made by seed_store.py once per run of this
script) and each build of the application (the one in --build, then any --compare binaries),
and for the bare WebKitGTK window with the application's software rendering as the floor, the
programs are started in turn, N times each after one uncounted warm-up round, each in a fresh
home holding a copy of the store. Per start:
  - first paint: from exec until the window's first row of text is on the screen;
  - rows shown: from exec until the sidebar's tree area takes on the look it keeps (the screen
    region is polled about every 2 ms, until it has not changed for --settle seconds);
  - memory of the process tree at that end (sum of RSS, the steady state) and the sum of each
    process's peak RSS.
Printed: medians and p95 of each figure, and the ratios that the start-up targets name.
"""
import argparse
import ctypes
import hashlib
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "native/tests/e2e"))
import harness  # noqa: E402
import seed_store  # noqa: E402
from shell_bench import SCREEN, WINDOW, Screen, kill_tree, tree_memory  # noqa: E402

LEFT = (SCREEN[0] - WINDOW[0]) // 2
TOP = (SCREEN[1] - WINDOW[1]) // 2
# The sidebar's tree area (below the header, the view button and the create buttons) and the
# strip of the window's first row of text.
TREE = (LEFT + 8, TOP + 170, 250, 420)
TITLE = (LEFT, TOP + 28, 220)


class Region(Screen):
    def digest(self, x, y, width, height):
        image = self.x11.XGetImage(self.dpy, self.root, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            return b""
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p)).contents.value
        pixels = ctypes.string_at(data, width * height * 4)
        self.x11.XFree(data)
        self.x11.XFree(image)
        return hashlib.blake2b(pixels, digest_size=16).digest()


def one_start(command, env, screen, settle):
    before = screen.colours(*TITLE)
    frames = []
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    painted = None
    changed = 0.0
    try:
        while time.monotonic() - start < 60:
            now = time.monotonic() - start
            if painted is None:
                colours = screen.colours(*TITLE)
                if colours != before and len(colours) >= 3:
                    painted = now
            digest = screen.digest(*TREE)
            if not frames or digest != frames[-1][1]:
                frames.append((now, digest))
                changed = now
            if painted is not None and now > max(painted, changed) + settle:
                break
            time.sleep(0.002)
        memory = tree_memory(process.pid)
    finally:
        kill_tree(process)
    time.sleep(0.5)
    # The moment the tree area took on the look it kept until the end.
    return painted, frames[-1][0], memory


def summary(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return float("nan"), float("nan")
    return statistics.median(values), values[min(len(values) - 1, round(0.95 * (len(values) - 1)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(HERE.parents[1] / "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--pages", type=int, nargs="+", default=[10, 10_000])
    parser.add_argument("--compare", action="append", default=[], metavar="BINARY")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds without a change of the tree area that end a start")
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    apps = [str(build / "native/src/main/quillmarsh"), *args.compare]
    bare = str(build / "native/bench/quillmarsh_bare_window")

    scratch = pathlib.Path(tempfile.mkdtemp(prefix="quillmarsh-startup-bench-"))
    stores = {}
    for pages in args.pages:
        stores[pages] = scratch / f"store-{pages}"
        shape = ({"workspaces": 2, "children": 4} if pages <= 10 else
                 {"workspaces": 20, "children": 19})
        print(f"store of {pages} pages:", seed_store.seed(stores[pages], pages, **shape))

    configurations = [("bare (software)", [bare, "--software-rendering"], None)]
    for index, app in enumerate(apps):
        name = "app" if index == 0 else f"app{index + 1}"
        for pages in args.pages:
            configurations.append((f"{name} {pages} pages", [app], pages))
    results = {name: [] for name, _, _ in configurations}

    xserver = harness.XServer(*SCREEN)
    screen = Region(xserver.display)
    try:
        for counted in [False] + [True] * args.runs:
            for name, command, pages in configurations:
                home = harness.Home()
                if pages is not None:
                    shutil.copytree(stores[pages], home.app_data_dir)
                figures = one_start(command, home.env(xserver.display), screen, args.settle)
                home.remove()
                if counted:
                    results[name].append(figures)
    finally:
        xserver.stop()
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"\n{'program':<22} {'first paint s':>14} {'rows shown s':>14} {'steady RSS':>11} "
          f"{'peak RSS':>9}   (median / p95; memory in MiB, medians)")
    medians = {}
    for name, _, _ in configurations:
        runs = results[name]
        paint = summary(r[0] for r in runs)
        shown = summary(r[1] for r in runs)
        steady = statistics.median(r[2]["rss_mib"] for r in runs)
        peak = statistics.median(r[2]["peak_rss_mib"] for r in runs)
        medians[name] = (paint[0], shown[0], steady, peak)
        print(f"{name:<22} {paint[0]:>6.3f} /{paint[1]:>6.3f} {shown[0]:>6.3f} /{shown[1]:>6.3f} "
              f"{steady:>11.0f} {peak:>9.0f}   paints " +
              " ".join(f"{r[0]:.2f}" for r in runs if r[0] is not None))

    bare_paint = medians["bare (software)"][0]
    small, large = min(args.pages), max(args.pages)
    print()
    for index in range(len(apps)):
        name = "app" if index == 0 else f"app{index + 1}"
        paint, shown_small = medians[f"{name} {small} pages"][:2]
        line = f"{name}: first paint at {small} pages / bare window {paint / bare_paint:.2f}x"
        if large != small:
            _, shown_large, steady, peak = medians[f"{name} {large} pages"]
            line += (f"; rows shown at {large} / at {small} pages {shown_large / shown_small:.2f}x"
                     f"; peak / steady memory at {large} pages {peak / steady:.2f}x")
        print(line)


if __name__ == "__main__":
    main()
