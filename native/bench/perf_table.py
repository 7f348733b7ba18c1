#!/usr/bin/env python3
"""On-demand benchmark of the big paths at 10,000 pages, in the real window; never run as a test.

  python3 native/bench/perf_table.py [--build DIR] [--pages N] [--runs N] [--only ROW,...]

Rows (--only picks some): search, start, open, keys, paint, todos. Every figure is taken in the
application's real WebKitGTK window under a private Xvfb, beside its floor in the same run, the
two interleaved run by run so that a slow stretch of this shared machine falls on both alike;
medians are printed (and p95 where it matters), then the table with app / floor ratios.

The stores are generated first: N pages (default 10,000) of page documents of about 5 KB each
(headings, paragraphs with marks and links, bullet, ordered and task lists, code blocks, tables,
quotes) in ten workspaces, most of them nested under other pages, 200 of them at the top of the
tree; half of them mention "kingfisher", five of them "zanzibar". A small store holds 10 such
pages plus the pages that the keystroke rows type into (10 KB, 100 KB and 1 MB documents).

  search  `search_pages` for one letter (every page), a common word (half of them) and a rare
          word (five), timed in the page from the transport's call to the parsed reply, against
          the same SELECT through SQLite (python's sqlite3 on the same file, the engine's own
          LOWER and LIKE) + JSON.parse of the same reply text in the same web view. The reply is
          checked byte for byte against the JSON of the SQLite rows.
  start   start -> sidebar rows shown, at N pages and at 10 pages: from exec until the sidebar
          looks as it does at rest (learnt from an uncounted launch: the sidebar column of the
          screen, unchanged for 3 s); then the process tree's peak RSS against its steady RSS.
  open    start with a 1 MB page open: from exec until the editor area looks as it does at rest,
          against a bare WebKitGTK window's first paint (software rendering) + the editor's
          setContent and layout of the same document in the app's web view.
  keys    keystroke -> committed: a key typed through WebDriver with the caret in a paragraph of
          a 10 KB, 100 KB and 1 MB page and in a code block of the 1 MB page; from the keydown
          event's time stamp until the `update_page` reply reaches the page (the row rewritten),
          against serialising the document (JSON.stringify of the editor's JSON, in the page) +
          one UPDATE of the same row through SQLite.
  paint   start -> page painted with 10 pages, against the bare window (software rendering), as
          shell_bench.py measures it.
  todos   start in the to-do view with 10,000 open to-dos (as many as --pages) -> the first rows
          of the list shown (the list's top, as it looks at rest), against the same start with
          10 to-dos + JSON.parse of the same get_todos reply text in the app's web view; then
          every to-do's row is checked to be in the list, in order.

Every step is checked: a failed step (a launch that never reaches its look, an application that
ends, a page script that answers an error, a write that writes no row) or a wrong count (pages
found by a search in the page or through SQLite, to-dos listed, saves per keystroke, rows
written) stops the run with a message saying which, and status 1. The SQL run through SQLite,
to seed the stores and as the floors, is the note store's own, read from its header
(store_statements.py).

The parts: perf_documents.py (the page documents), perf_stores.py (the stores), perf_screen.py
(the screen and the timed starts), and one file per kind of row: perf_search.py, perf_starts.py
(start, open, paint), perf_keys.py, perf_todos.py.
"""
import argparse
import json
import os
import pathlib
import shutil
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.dont_write_bytecode = True  # no __pycache__ beside the imported harness and bench modules
sys.path.insert(0, str(REPO / "native/tests/e2e"))
sys.path.insert(0, str(HERE))
import harness  # noqa: E402
import shell_bench  # noqa: E402
from perf_common import med, percentile  # noqa: E402
from perf_keys import key_rows  # noqa: E402
from perf_screen import SCREEN  # noqa: E402
from perf_search import search_rows  # noqa: E402
from perf_starts import open_rows, paint_rows, start_rows  # noqa: E402
from perf_stores import fill_store, make_schema, todo_store  # noqa: E402
from perf_todos import todo_rows  # noqa: E402


# ---- the table -----------------------------------------------------------------------------------

def ms(seconds):
    return f"{seconds * 1000:.0f} ms" if seconds < 1 else f"{seconds:.2f} s"


def ratio(app, floor):
    return f"{app / floor:.2f}x" if floor else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(REPO / "build"))
    parser.add_argument("--pages", type=int, default=10_000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keystrokes", type=int, default=20)
    parser.add_argument("--only", default="search,start,open,keys,paint,todos")
    parser.add_argument("--json", help="also write the raw figures to this file")
    args = parser.parse_args()
    only = set(args.only.split(","))
    build = pathlib.Path(args.build)
    app, bare = build / "native/src/main/quillmarsh", build / "native/bench/quillmarsh_bare_window"
    harness.APP = str(app)

    work = pathlib.Path(os.environ.get("TMPDIR", "/tmp")) / f"quillmarsh-perf-{os.getpid()}"
    work.mkdir()
    xserver = harness.XServer(*SCREEN)
    screen = shell_bench.Screen(xserver.display)
    table, raw = [], {}
    try:
        started = time.monotonic()
        schema = make_schema(xserver, work)
        big = fill_store(schema, work / "big.db", args.pages, 1)
        small = fill_store(schema, work / "small.db", 10, 2, [
            ("Bench 10 KB", 10_000, ()), ("Bench 100 KB", 100_000, ()),
            ("Bench 1 MB", 1_000_000, ())])
        print(f"stores: {args.pages} pages, {big.path.stat().st_size / 2**20:.0f} MiB; "
              f"10 pages + bench pages ({time.monotonic() - started:.0f} s)", flush=True)

        if "search" in only:
            found = raw["search"] = search_rows(xserver, big, args.runs)
            for label, result in found.items():
                floor = med(result["select"]) + med(result["parse"])
                app_time = med(result["app"])
                row = [f"search_pages {label} ({result['rows']} pages, "
                       f"{result['bytes'] / 1e6:.1f} MB)", ms(app_time),
                       f"SELECT {ms(med(result['select']))} + JSON.parse {ms(med(result['parse']))}",
                       ratio(app_time, floor)]
                if label == "rare word":
                    row[1] += f", p95 {ms(percentile(result['app'], 0.95))}"
                    row[2] += f" (SELECT p95 {ms(percentile(result['select'], 0.95))})"
                table.append(row)
                print(" | ".join(row), flush=True)

        if "start" in only:
            found = raw["start"] = start_rows(xserver, screen, app, [("big", big), ("small", small)],
                                              args.runs)
            big_time, small_time = med(found["big"]["times"]), med(found["small"]["times"])
            row = [f"start -> sidebar rows shown, {args.pages} pages", ms(big_time),
                   f"10 pages {ms(small_time)}; peak RSS {med(found['big']['peak']):.0f} MiB, "
                   f"steady {med(found['big']['steady']):.0f} MiB "
                   f"({med(found['big']['peak']) / med(found['big']['steady']):.2f}x)",
                   ratio(big_time, small_time)]
            table.append(row)
            print(" | ".join(row), flush=True)

        if "open" in only:
            found = raw["open"] = open_rows(xserver, screen, app, bare, small, args.runs)
            floor = med(found["bare"]) + med(found["layout"])
            row = ["start with a 1 MB page open", ms(med(found["times"])),
                   f"bare window {ms(med(found['bare']))} + editor layout "
                   f"{ms(med(found['layout']))}", ratio(med(found["times"]), floor)]
            table.append(row)
            print(" | ".join(row), flush=True)

        if "keys" in only:
            found = raw["keys"] = key_rows(xserver, small, args.keystrokes)
            for label, result in found.items():
                floor = med(result["serialise"]) + med(result["update"])
                row = [f"keystroke -> committed, {label}", f"{ms(med(result['answered']))} "
                       f"(sent {ms(med(result['sent']))}, p95 {ms(percentile(result['answered'], 0.95))})",
                       f"serialise {med(result['serialise']) * 1000:.1f} ms + UPDATE "
                       f"{med(result['update']) * 1000:.1f} ms",
                       ratio(med(result["answered"]), floor)]
                table.append(row)
                print(" | ".join(row), flush=True)

        if "paint" in only:
            found = raw["paint"] = paint_rows(xserver, screen, app, bare, small, args.runs)
            row = ["start -> page painted, 10 pages", ms(med(found["app"])),
                   f"bare window, software rendering {ms(med(found['bare']))}",
                   ratio(med(found["app"]), med(found["bare"]))]
            table.append(row)
            print(" | ".join(row), flush=True)

        if "todos" in only:
            todos_big = todo_store(schema, work / "todos-big.db", args.pages)
            todos_small = todo_store(schema, work / "todos-small.db", 10)
            found = raw["todos"] = todo_rows(xserver, screen, app,
                                            [("big", todos_big), ("small", todos_small)], args.runs)
            big_times, small_times = found["big"]["times"], found["small"]["times"]
            floor = med(small_times) + med(found["big"]["parse"])
            row = [f"start -> to-do rows shown, {args.pages} to-dos",
                   f"{ms(med(big_times))}, p95 {ms(percentile(big_times, 0.95))}",
                   f"10 to-dos {ms(med(small_times))} + JSON.parse "
                   f"{ms(med(found['big']['parse']))}", ratio(med(big_times), floor)]
            table.append(row)
            print(" | ".join(row), flush=True)
    finally:
        xserver.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"\n| figure | app | floor in the same run | ratio |\n|---|---|---|---|")
    for row in table:
        print("| " + " | ".join(row) + " |")
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(raw, indent=1))


if __name__ == "__main__":
    main()
