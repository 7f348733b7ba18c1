#!/usr/bin/env python3
"""On-demand benchmark of the native shell under a private Xvfb; never run as a test.

  python3 native/bench/shell_bench.py [--build DIR] [--runs N] [--startup-only]

Start-up and memory, against the floor: a bare WebKitGTK window of the same size showing a small
HTML text (quillmarsh_bare_window). Three programs are started in turn, N times each, after one
warm-up launch of each that is not counted (the first launch on a fresh X server also starts the
session bus and reads everything from disk):
  - the application, as it ships (software rendering: hardware-acceleration policy NEVER);
  - the bare window with WebKit's default hardware-acceleration policy;
  - the bare window with the application's policy (--software-rendering), the like-for-like floor.
For each: start to first paint, from exec until the window's first row of text is on the screen
(a strip of the screen polled through XGetImage, about every 2 ms), and the memory of the whole
process tree (UI, WebProcess, NetworkProcess) a few seconds after the first paint: the sum of RSS
and PSS from /proc, and the sum of each process's peak RSS. Medians are printed, then the ratios
application / bare window against both bare windows, beside the targets (first paint within
1.15x, memory within 1.25x), and the memory of each process of each program. Other builds of
the application given with --compare (for example one kept from before a change) are started in
the same turns.

Then, through the real bridge of the application's page (WebKitWebDriver): 1,000 get_setting
round trips one after another and 1,000 at once, and the time to fetch the embedded files over
the internal scheme. Last, the native side of asset serving (quillmarsh_asset_bench).
"""
import argparse
import ctypes
import ctypes.util
import os
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(REPO / "native/tests/e2e"))
import harness  # noqa: E402

SCREEN = (1600, 1000)
WINDOW = (1200, 800)


class Screen:
    """Reads one strip of the root window's pixels."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def colours(self, x, y, width):
        image = self.x11.XGetImage(self.dpy, self.root, x, y, width, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return set()
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p)).contents.value
        pixels = ctypes.string_at(data, width * 4)
        self.x11.XFree(data)
        self.x11.XFree(image)
        return {pixels[i:i + 3] for i in range(0, len(pixels), 4)}


def process_tree(root_pid):
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry.name))
            except OSError:
                pass
    tree, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo += children.get(pid, [])
    return tree


def kill_tree(process):
    """Kills `process` and every process below it, the leaves first, and reaps it."""
    for pid in reversed(process_tree(process.pid)):
        try:
            os.kill(pid, 9)
        except OSError:
            pass
    process.wait(10)


def tree_memory(root_pid):
    processes = []
    for pid in process_tree(root_pid):
        try:
            status = pathlib.Path(f"/proc/{pid}/status").read_text()
            rollup = pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            continue
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        pss = sum(int(line.split()[1]) for line in rollup.splitlines() if line.startswith("Pss:"))
        processes.append({"name": fields["Name"].strip(),
                          "rss_mib": int(fields.get("VmRSS", "0 kB").split()[0]) / 1024,
                          "pss_mib": pss / 1024,
                          "peak_rss_mib": int(fields.get("VmHWM", "0 kB").split()[0]) / 1024})
    total = lambda key: sum(process[key] for process in processes)  # noqa: E731
    return {"rss_mib": total("rss_mib"), "pss_mib": total("pss_mib"),
            "peak_rss_mib": total("peak_rss_mib"), "processes": processes}


def start_to_first_paint(command, env, screen, settle=3.0):
    left = (SCREEN[0] - WINDOW[0]) // 2
    top = (SCREEN[1] - WINDOW[1]) // 2
    before = screen.colours(left, top + 28, 220)
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        painted = None
        while time.monotonic() - start < 30:
            colours = screen.colours(left, top + 28, 220)
            if colours != before and len(colours) >= 3:  # text on a background
                painted = time.monotonic() - start
                break
            time.sleep(0.002)
        time.sleep(settle)
        memory = tree_memory(process.pid)
    finally:
        kill_tree(process)
    time.sleep(0.5)
    return painted, memory


def bridge_figures(xserver):
    home = harness.Home()
    session = harness.Session(xserver, home)
    try:
        session.call("set_setting", {"key": "bench", "value": "x" * 32})
        sequential = session.execute_async("""
            const done = arguments[arguments.length - 1];
            const t = window.__QUILLMARSH_TRANSPORT__;
            (async () => {
              const args = JSON.stringify({ key: "bench" });
              for (let i = 0; i < 20; i++) await t.invoke("get_setting", args);
              const start = performance.now();
              for (let i = 0; i < 1000; i++) await t.invoke("get_setting", args);
              const sequential = performance.now() - start;
              const start2 = performance.now();
              await Promise.all(Array.from({ length: 1000 }, () => t.invoke("get_setting", args)));
              return [sequential, performance.now() - start2];
            })().then(done, (e) => done(String(e)));
        """)
        fetches = session.execute_async("""
            const done = arguments[arguments.length - 1];
            const script = document.querySelector("script[type=module]").getAttribute("src");
            const css = document.querySelector("link[rel=stylesheet]")?.getAttribute("href");
            (async () => {
              const out = {};
              for (const path of ["/index.html", script, css].filter(Boolean)) {
                await (await fetch(path, { cache: "no-store" })).arrayBuffer();
                const times = [];
                for (let i = 0; i < 30; i++) {
                  const start = performance.now();
                  const bytes = await (await fetch(path, { cache: "no-store" })).arrayBuffer();
                  times.push(performance.now() - start);
                  out[path] = [bytes.byteLength];
                }
                times.sort((a, b) => a - b);
                out[path].push(times[15]);
              }
              return out;
            })().then(done, (e) => done(String(e)));
        """)
        return sequential, fetches
    finally:
        session.close()
        home.remove()


# (label, program, arguments, rendering); the first is the application, the others its floors,
# then any other builds of the application given with --compare.
def programs(app, bare, others=()):
    return [("app", app, [], "software (the app's policy)"),
            ("bare", bare, [], "WebKit default"),
            ("bare", bare, ["--software-rendering"], "software (the app's policy)"),
            *((f"app{index}", other, [], f"software, {pathlib.Path(other).parent.name}")
              for index, other in enumerate(others, 2))]


FIRST_PAINT_TARGET = 1.15
MEMORY_TARGET = 1.25


def startup_figures(xserver, screen, runs, app, bare, others=()):
    configurations = programs(app, bare, others)
    results = [{"paints": [], "memories": []} for _ in configurations]
    # One uncounted launch of each first, then the counted runs taken in turn, so that a slow
    # stretch of a busy machine falls on all of them alike.
    for counted in [False] + [True] * runs:
        for (_, binary, arguments, _), result in zip(configurations, results):
            home = harness.Home()
            painted, memory = start_to_first_paint([str(binary), *arguments],
                                                   home.env(xserver.display), screen)
            home.remove()
            if counted:
                if painted is not None:
                    result["paints"].append(painted)
                result["memories"].append(memory)

    def median(result, key):
        if key == "paint":
            return statistics.median(result["paints"]) if result["paints"] else float("nan")
        return statistics.median(memory[key] for memory in result["memories"])

    def p95(values):
        ordered = sorted(values)
        if not ordered:
            return float("nan")
        return ordered[min(len(ordered) - 1, round(0.95 * (len(ordered) - 1)))]

    print(f"{'program':<8} {'rendering':<28} {'first paint s':>13} {'p95':>6} {'RSS MiB':>8} "
          f"{'PSS MiB':>8} {'peak RSS':>9}  first paint of each run")
    for (name, _, _, rendering), result in zip(configurations, results):
        print(f"{name:<8} {rendering:<28} {median(result, 'paint'):>13.3f} "
              f"{p95(result['paints']):>6.3f} "
              f"{median(result, 'rss_mib'):>8.0f} {median(result, 'pss_mib'):>8.0f} "
              f"{median(result, 'peak_rss_mib'):>9.0f}  "
              f"{' '.join(f'{paint:.2f}' for paint in result['paints'])}")

    print(f"\napp / bare window (targets: first paint within {FIRST_PAINT_TARGET}x, "
          f"memory within {MEMORY_TARGET}x):")
    app_result = results[0]
    for (_, _, _, rendering), result in zip(configurations[1:3], results[1:3]):
        cells = []
        for label, key, target in (("first paint", "paint", FIRST_PAINT_TARGET),
                                   ("RSS", "rss_mib", MEMORY_TARGET),
                                   ("PSS", "pss_mib", MEMORY_TARGET)):
            ratio = median(app_result, key) / median(result, key)
            cells.append(f"{label} {ratio:.2f}x ({'within' if ratio <= target else 'over'})")
        print(f"  against the bare window, {rendering + ':':<29} " + ", ".join(cells))

    print("\nmemory per process (medians, MiB):")
    for (name, _, _, rendering), result in zip(configurations, results):
        cells = []
        for process in result["memories"][-1]["processes"]:
            picked = [p for memory in result["memories"] for p in memory["processes"]
                      if p["name"] == process["name"]]
            rss = statistics.median(p["rss_mib"] for p in picked)
            pss = statistics.median(p["pss_mib"] for p in picked)
            cells.append(f"{process['name']} RSS {rss:.0f} / PSS {pss:.0f}")
        print(f"  {name:<5} {rendering + ':':<29} " + "; ".join(cells))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(REPO / "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--compare", action="append", default=[], metavar="BINARY",
                        help="another build of the application, started in turn with the others")
    parser.add_argument("--startup-only", action="store_true",
                        help="only start-up and memory; no bridge or asset-serving figures")
    args = parser.parse_args()
    bench_dir = pathlib.Path(args.build) / "native/bench"
    app = pathlib.Path(args.build) / "native/src/main/quillmarsh"
    bare = bench_dir / "quillmarsh_bare_window"
    os.environ["QM_APP"] = str(app)
    harness.APP = str(app)

    xserver = harness.XServer(*SCREEN)
    screen = Screen(xserver.display)
    try:
        startup_figures(xserver, screen, args.runs, app, bare, args.compare)
        if args.startup_only:
            return
        (sequential, concurrent), fetches = bridge_figures(xserver)
        print(f"\nbridge: 1000 get_setting one after another: {sequential:.0f} ms "
              f"({sequential / 1000:.3f} ms per round trip); 1000 at once: {concurrent:.0f} ms")
        for path, (size, median) in fetches.items():
            print(f"fetch over the internal scheme: {path} ({size} bytes): {median:.2f} ms median")
    finally:
        xserver.stop()

    native = bench_dir / "quillmarsh_asset_bench"
    if native.exists():
        print("\nnative asset serving (lookup + Brotli decompression):")
        subprocess.run([str(native), "200"], check=True)


if __name__ == "__main__":
    main()
