"""perf_table.py's rows timed from exec, watching the screen:

  start  until the sidebar looks as it does at rest, at N pages and at 10 pages, with the process
         tree's peak and steady RSS;
  open   with a 1 MB page open, until the editor area looks as it does at rest, against a bare
         WebKitGTK window's first paint + the editor's setContent and layout of the same document;
  paint  until the page's first paint with 10 pages, against the bare window.

The rest look of each is learnt from an uncounted launch first."""
import harness
from perf_common import BenchError, expect_count, seconds, sql_step
from perf_screen import EDITOR, SIDEBAR, Region, bare_paints, first_paint, launch_until_at_rest
from perf_stores import temporary_home
from store_statements import statement

# The editor's own work on the document it holds, in the app's web view: setContent and layout.
# Answers [milliseconds, the length of the document's JSON text].
TIME_LAYOUT = """
    const done = arguments[0];
    const editor = document.querySelector(".ProseMirror").editor;
    const doc = editor.getJSON();
    editor.commands.setContent({ type: "doc", content: [{ type: "paragraph" }] });
    requestAnimationFrame(() => setTimeout(() => {
      const start = performance.now();
      editor.commands.setContent(doc);
      void editor.view.dom.getBoundingClientRect().height;
      requestAnimationFrame(() => setTimeout(() => {
        const elapsed = performance.now() - start;
        done([elapsed, JSON.stringify(editor.getJSON()).length]);
      }, 0));
    }, 0));
"""


OPENED_LENGTH = """
    const editor = document.querySelector(".ProseMirror")?.editor;
    return editor ? JSON.stringify(editor.getJSON()).length : 0;
"""


def start_rows(xserver, screen, app, stores, runs):
    region = Region(screen, SIDEBAR)
    finals = {}
    for name, store in stores:
        with temporary_home(store) as home:
            _, finals[name], _ = launch_until_at_rest(app, home, xserver.display, region,
                                                      what=f"start, {name} store, uncounted")
    results = {name: {"times": [], "peak": [], "steady": []} for name, _ in stores}
    for run in range(runs):
        for name, store in stores:
            with temporary_home(store) as home:
                reached, _, memory = launch_until_at_rest(
                    app, home, xserver.display, region, finals[name],
                    what=f"start, {name} store, run {run + 1}")
            results[name]["times"].append(reached)
            results[name]["peak"].append(memory["peak_rss_mib"])
            results[name]["steady"].append(memory["rss_mib"])
    return results


def open_rows(xserver, screen, app, bare, store, runs):
    page_id = store.pages["Bench 1 MB"]
    settings = [("last_selected_page", page_id), ("last_view", "editor")]
    region = Region(screen, EDITOR)
    with temporary_home(store, settings) as home:
        _, final, _ = launch_until_at_rest(app, home, xserver.display, region, quiet=4.0,
                                           what="open, uncounted")
    times, paints = [], []
    for run in range(runs):
        with temporary_home(store, settings) as home:
            reached, _, _ = launch_until_at_rest(app, home, xserver.display, region, final,
                                                 tolerance=0.1, what=f"open, run {run + 1}")
        times.append(reached)
        paints += bare_paints(xserver, screen, bare, 1)
    # The layouts must be of the page's whole document: the editor must hold it (its JSON of
    # the document runs a little shorter than the stored text) and hold as much after each one.
    db = store.connect()
    with sql_step("open: reading the stored page"):
        stored = db.execute(statement("kSelectPageSql"), (page_id,)).fetchone()
    db.close()
    if stored is None:
        raise BenchError("open: the store holds no 1 MB page")
    layouts = []
    with temporary_home(store, settings) as home:
        session = harness.Session(xserver, home)
        try:
            harness.wait_for(lambda: session.execute(OPENED_LENGTH) >= len(stored[2]) // 2,
                             what="the 1 MB page in the editor")
            opened = session.execute(OPENED_LENGTH)
            for _ in range(runs):
                timed = session.execute_async(TIME_LAYOUT)
                if not isinstance(timed, list):
                    raise BenchError(f"open: the editor's layout: {timed}")
                layouts.append(seconds(timed[0], "open: the editor's layout"))
                expect_count("open: the laid out document's JSON length", timed[1], opened)
        finally:
            session.close()
    return {"times": times, "bare": paints, "layout": layouts}


def paint_rows(xserver, screen, app, bare, store, runs):
    apps, bares = [], []
    for run, counted in enumerate([False] + [True] * runs):
        with temporary_home(store) as home:
            painted = first_paint([str(app)], home.env(xserver.display), screen,
                                  f"paint, run {run}" if counted else "paint, uncounted")
        bare_paint = bare_paints(xserver, screen, bare, 1)
        if counted:
            apps.append(painted)
            bares += bare_paint
    return {"app": apps, "bare": bares}
