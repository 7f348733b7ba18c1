#!/usr/bin/env python3
"""On-demand benchmark of what one typed key costs in the real window; never run as a test.

  python3 native/bench/typing_bench.py [--build DIR] [--rounds N] [--keys N]
                                       [--sizes 50,10k,100k,600k] [--compare BUILD] [--seed N]
                                       [--compositing]

The application runs in its real WebKitGTK window under a private Xvfb (one X server per build),
started through WebKitWebDriver, over a store that holds one page per size (the page document
made by perf_documents.py, about that many bytes of stored content). Keys are sent with
real X input as fast as the window takes them (`xdotool type --delay 0`): the X server queues
them, and WebKit hands the page the next key only once the page has handled the one before, so
the time between two successive keydowns is the whole cost of one key. The window draws as the
shipped program draws it, without accelerated compositing: the program keeps WebKit's default
compositing under automation (WebDriver's screenshots need it), and a composited window costs
far more per key, plain field included; --compositing measures that one instead. WebDriver only
reads and prepares; it never types.

Three targets in the same window, with the page of each size open:
  body   the page's editor, the caret at the end of its middle top-level paragraph;
  title  the page's title field;
  plain  the floor: the settings dialog's backup folder field (a plain text field of the same
         window, the page open behind the dialog).
Per try: a capture-phase keydown listener on window records performance.now() and the key of
each keydown; --keys letters are typed at once; the try waits until that many keydowns have come,
the text is in the field and, for body and title, the save that holds all of it has been answered
and the page's stored row holds it (sqlite). Any other count or text aborts the run. Then the
typed text is selected and taken away with one Backspace (and out of the stored row), so that
every try starts from the same page and field.

The tries are interleaved: each round does every (size, target) once in a shuffled order, and
with --compare each try is made in both builds' windows in turn (which one goes first
alternates), so a slow stretch of this shared machine falls on all of them alike. Printed per
build, size and target: median, p95 and mean of the gaps between successive keydowns over all
rounds, the ratio of the median to the plain field's at that size, and the time from the last
keydown until the reply to the save that stored the last character (median, p95 over rounds).
performance.now() counts whole milliseconds in this WebKit, so the medians and p95 are of whole
milliseconds; the mean (a try's span over its gaps) is finer.
"""
import argparse
import os
import pathlib
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.dont_write_bytecode = True  # no __pycache__ beside the imported modules
sys.path.insert(0, str(REPO / "native/tests/e2e"))
sys.path.insert(0, str(HERE))
import harness  # noqa: E402
import perf_common  # noqa: E402
import perf_documents  # noqa: E402
import perf_screen  # noqa: E402
import perf_stores  # noqa: E402
from test_typing import CENTRE  # noqa: E402
from typing_page import (  # noqa: E402
    ARM, CARET_AT_END_OF, CARET_IN_BODY, COLLECT, PROBE, SEEN, SELECT_TYPED, SHOWN)

TARGETS = ("body", "title", "plain")
SCRIPT_TIMEOUT = 120  # seconds that one try's typing may take before the run gives up


class BenchError(Exception):
    pass


def parse_size(text):
    units = {"k": 1000, "m": 1000_000}
    text = text.strip().lower().rstrip("b")
    return int(float(text[:-1]) * units[text[-1]]) if text[-1] in units else int(text)


def size_label(size):
    return f"{size // 1000} KB" if size >= 1000 else f"{size} B"


def small_document(size):
    """A page of one paragraph, about `size` bytes of stored text (an empty paragraph at least)."""
    doc = {"type": "doc", "content": [{"type": "paragraph"}]}
    filler = size - len(perf_documents.compact({"type": "doc", "content": [{
        "type": "paragraph", "content": [{"type": "text", "text": ""}]}]}))
    if filler > 0:
        doc["content"][0]["content"] = [{"type": "text", "text": ("Short note. " * size)[:filler]}]
    return perf_documents.compact(doc)


def make_store(xserver, work, sizes):
    """One store for every build: a page per size, at the top of the tree."""
    schema = perf_stores.make_schema(xserver, work)
    store = perf_stores.fill_store(schema, work / "typing.db", 0, 7,
                                   [(f"Bench {size_label(s)}", max(s, 1000), ()) for s in sizes])
    db = sqlite3.connect(store.path)
    for size in sizes:
        if size < 1000:
            db.execute("UPDATE pages SET content = ? WHERE id = ?",
                       (small_document(size), store.pages[f"Bench {size_label(size)}"]))
    db.commit()
    db.close()
    return store


class Window:
    """One build's application in its own X server and home, over a copy of the store."""

    def __init__(self, name, build, store, sizes):
        self.name, self.app = name, pathlib.Path(build) / "native/src/main/quillmarsh"
        if not self.app.exists():
            raise BenchError(f"no application at {self.app}")
        self.pages = {size: store.pages[f"Bench {size_label(size)}"] for size in sizes}
        self.titles = {size: f"Bench {size_label(size)}" for size in sizes}
        self.xserver = harness.XServer(*perf_screen.SCREEN)
        self.home = perf_stores.home_with(store, [("last_view", "editor"),
                                                  ("last_selected_page", self.pages[sizes[0]])])
        self.session = None
        self.sizes = sizes

    def start(self):
        self.session = harness.Session(self.xserver, self.home, binary=self.app)
        self.session._request("POST", f"/session/{self.session.id}/timeouts",
                              {"script": SCRIPT_TIMEOUT * 1000})
        window = harness.find_window(self.xserver.display)
        harness.xdotool(self.xserver.display, "windowfocus", "--sync", window)
        self.js(PROBE)
        self.bytes = {size: len(self.stored("content", size).encode()) for size in self.sizes}

    def close(self):
        if self.session is not None:
            self.session.close()
        self.xserver.stop()
        self.home.remove()

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def js_async(self, script, *args, timeout=SCRIPT_TIMEOUT + 30):
        return self.session._request("POST", f"/session/{self.session.id}/execute/async",
                                     {"script": script, "args": list(args)}, timeout=timeout)

    def expect(self, problem, what):
        if problem:
            raise BenchError(f"{self.name}: {what}: {problem}")

    def stored(self, column, size):
        return harness.sqlite(self.home.db_file,
                              f"SELECT {column} FROM pages WHERE id = '{self.pages[size]}'")

    def click(self, selector):
        """Clicks the element's centre with the pointer, and waits until the page has had the
        click (and so the press before it, which places a field's caret)."""
        centre = harness.wait_for(lambda: self.js(CENTRE, selector, None), what=selector)
        rect = self.session.window_rect()
        clicks = self.js("return window.__qmBench.clicks")
        harness.xdotool(self.xserver.display, "mousemove", int(rect["x"] + centre[0]),
                        int(rect["y"] + centre[1]), "click", 1)
        harness.wait_for(lambda: self.js("return window.__qmBench.clicks") > clicks,
                         what=f"{self.name}: the click on {selector}")

    def settings_open(self):
        return self.js("return !!document.querySelector('.settings-modal')")

    def show_page(self, size):
        """The page of `size` open in the editor: its row in the tree clicked unless it is open."""
        if self.settings_open():
            self.click(".settings-close-btn")
            harness.wait_for(lambda: not self.settings_open(), what="the settings dialog to close")
        shown = ("const t = document.querySelector('input.editor-title');"
                 "const e = document.querySelector('.editor-content .ProseMirror');"
                 "return !!t && t.value === arguments[0] && !!e && !!e.editor"
                 " && !e.editor.isDestroyed")
        if not self.js(shown, self.titles[size]):
            self.click(f'[data-node-id="{self.pages[size]}"] .tree-node-name')
            harness.wait_for(lambda: self.js(shown, self.titles[size]), timeout=90,
                             what=f"{self.name}: the {size_label(size)} page in the editor")

    def focus(self, target):
        if target == "body":
            self.expect(self.js(CARET_IN_BODY), "the caret in the body")
        elif target == "title":
            self.click("input.editor-title")
            self.expect(self.js(CARET_AT_END_OF, "input.editor-title"), "the caret in the title")
        else:
            self.click(".sidebar-settings-btn")
            # Both folders are asked for as the dialog opens and answered in order: once the
            # notes folder is shown, the backup folder's answer has set the field too.
            harness.wait_for(lambda: self.js(
                "const p = document.querySelector('.path-display');"
                "return !!p && p.textContent !== ''"
                " && !!document.querySelector('.backup-dir-input')"),
                what=f"{self.name}: the settings dialog")
            self.click(".backup-dir-input")
            self.expect(self.js(CARET_AT_END_OF, ".backup-dir-input"), "the caret in the field")

    def attempt(self, size, target, marker):
        """One try: `marker` typed into `target` with the page of `size` open. Answers the gaps
        between successive keydowns and the time from the last keydown to the reply of the save
        holding all of it (None for the plain field), both in milliseconds."""
        what = f"{self.name}, {size_label(size)}, {target}"
        self.show_page(size)
        self.focus(target)
        self.expect(self.js_async(ARM, len(marker)), what)
        typing = subprocess.Popen(["xdotool", "type", "--delay", "0", marker],
                                  env=self.home.env(self.xserver.display))
        try:
            result = self.js_async(COLLECT, marker, target)
        except harness.WebDriverError as error:
            typing.wait(30)
            seen = self.js(SEEN, marker, target)
            raise BenchError(f"{what}: typed {marker!r}; the page {seen} ({error})") from None
        if typing.wait(30) != 0:
            raise BenchError(f"{what}: xdotool failed")
        keys = result["keys"]
        if len(keys) != len(marker) or result["chars"] != marker:
            raise BenchError(f"{what}: typed {marker!r}, the page saw {result['chars']!r}")
        column = {"body": "content", "title": "title"}.get(target)
        if column:
            harness.wait_for(lambda: marker in self.stored(column, size),
                             what=f"{what}: the typed text in the stored row")
        count = self.js("return window.__qmBench.keys.length")
        if count != len(marker):
            raise BenchError(f"{what}: {count} keydowns for {len(marker)} keys")
        self.take_back(what, size, target, marker, column)
        gaps = [b - a for a, b in zip(keys, keys[1:])]
        return gaps, None if target == "plain" else result["stored"] - keys[-1]

    def take_back(self, what, size, target, marker, column):
        """Takes the typed text away again (selected, one Backspace), so that every try starts
        from the same page and the same field: a field whose text outgrows it scrolls at each
        key, and a page that grows round by round would not be the size it is said to be."""
        selected = self.js(SELECT_TYPED, marker, target)
        self.expect(selected.get("error"), f"{what}: the typed text selected")
        harness.xdotool(self.xserver.display, "key", "BackSpace")
        harness.wait_for_value(lambda: self.js(SHOWN + "return shown()", marker, target),
                               selected["rest"], what=f"{what}: the typed text taken away")
        if column:
            harness.wait_for(lambda: marker not in self.stored(column, size),
                             what=f"{what}: the typed text taken out of the stored row")
        if target == "plain":
            self.click(".settings-close-btn")
            harness.wait_for(lambda: not self.settings_open(), what="the settings dialog to close")


def ms(value):
    return f"{value:.1f}" if value == value else "-"


def table(windows, sizes, results, rounds, keys):
    head = ["build", "page (stored)", "target", "gap median", "gap p95", "gap mean",
            "median / plain", "stored median", "stored p95"]
    rows = []
    for window in windows:
        for size in sizes:
            floor = statistics.median(results[window.name, size, "plain"]["gaps"])
            for target in TARGETS:
                found = results[window.name, size, target]
                gaps, stored = found["gaps"], found["stored"]
                median = statistics.median(gaps)
                rows.append([window.name, f"{size_label(size)} ({window.bytes[size]} B)", target,
                             ms(median), ms(perf_common.percentile(gaps, 0.95)),
                             ms(statistics.fmean(gaps)),
                             "-" if target == "plain" else f"{median / floor:.2f}x",
                             ms(statistics.median(stored)) if stored else "-",
                             ms(perf_common.percentile(stored, 0.95)) if stored else "-"])
    widths = [max(len(str(row[i])) for row in [head] + rows) for i in range(len(head))]

    def line(row):
        return "  ".join(str(v).ljust(w) for v, w in zip(row, widths)).rstrip()
    print(f"\nms per key: the gaps between successive keydowns, {keys} keys a try, "
          f"{rounds} round(s), {rounds * (keys - 1)} gaps a row; stored: from the last keydown "
          "to the reply of the save that holds the last key")
    print(line(head))
    for row in rows:
        print(line(row))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(REPO / "build"))
    parser.add_argument("--compare", help="another build folder, run in the same rounds")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--keys", type=int, default=40)
    parser.add_argument("--sizes", default="50,10k,100k,600k")
    parser.add_argument("--seed", type=int, default=1, help="of the order of the tries")
    parser.add_argument("--compositing", action="store_true",
                        help="draw as under automation (WebKit's accelerated compositing)")
    args = parser.parse_args()
    if not args.compositing:
        # Inherited by WebKitWebDriver, the program and its web process.
        os.environ["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    sizes = [parse_size(s) for s in args.sizes.split(",")]
    if args.keys < 10 or args.rounds < 1:
        parser.error("--keys must be at least 10 and --rounds at least 1")
    builds = [("build", args.build)] + ([("compare", args.compare)] if args.compare else [])
    for _, build in builds:
        if not (pathlib.Path(build) / "native/src/main/quillmarsh").exists():
            parser.error(f"no application in {build}")
    harness.APP = str(pathlib.Path(args.build) / "native/src/main/quillmarsh")
    rng = random.Random(args.seed)
    work = pathlib.Path(tempfile.mkdtemp(prefix="quillmarsh-typing-"))
    windows = []
    try:
        xserver = harness.XServer(*perf_screen.SCREEN)
        try:
            store = make_store(xserver, work, sizes)
        finally:
            xserver.stop()
        for name, build in builds:
            windows.append(Window(name, build, store, sizes))
            windows[-1].start()
        results = {(w.name, size, target): {"gaps": [], "stored": []}
                   for w in windows for size in sizes for target in TARGETS}
        for round_number in range(args.rounds):
            started = time.monotonic()
            tries = [(size, target) for size in sizes for target in TARGETS]
            rng.shuffle(tries)
            for turn, (size, target) in enumerate(tries):
                shift = (round_number + turn) % len(windows)
                for window in windows[shift:] + windows[:shift]:
                    marker = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz")
                                     for _ in range(args.keys))
                    gaps, stored = window.attempt(size, target, marker)
                    found = results[window.name, size, target]
                    found["gaps"] += gaps
                    if stored is not None:
                        found["stored"].append(stored)
            print(f"round {round_number + 1}/{args.rounds}: {time.monotonic() - started:.0f} s",
                  file=sys.stderr, flush=True)
    except (BenchError, AssertionError, harness.WebDriverError, OSError) as error:
        sys.exit(f"typing_bench: {error}")
    finally:
        for window in windows:
            window.close()
        shutil.rmtree(work, ignore_errors=True)
    table(windows, sizes, results, args.rounds, args.keys)
    if len(windows) > 1:
        median = lambda name, size, target: statistics.median(  # noqa: E731
            results[name, size, target]["gaps"])
        print("\ncompare / build, gap medians: " + ", ".join(
            f"{size_label(size)} {target} "
            f"{median('compare', size, target) / median('build', size, target):.2f}x"
            for size in sizes for target in TARGETS))


if __name__ == "__main__":
    main()
