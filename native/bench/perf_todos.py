"""perf_table.py's to-do row: start in the to-do view with N open to-dos until the first rows of
the list are shown (the list's top, as it looks at rest), against the same start with 10 to-dos
+ JSON.parse of the same get_todos reply text in the app's web view. Then the reply must hold
every seeded to-do, and every to-do's row must be in the list, in order."""
import harness
from perf_common import BenchError, expect_count, seconds
from perf_screen import TODO_LIST, Region, launch_until_at_rest
from perf_stores import temporary_home

COUNT_TODOS = """
    const done = arguments[0];
    window.__QUILLMARSH_TRANSPORT__.invoke("get_todos", "{}").then(
      (value) => done(value.length), (error) => done(String(error)));"""

IN_ORDER = """
    const titles = [...document.querySelectorAll(".todo-list .todo-item-title")];
    return titles.every((t, at) => t.textContent ===
      `To-do ${titles.length - 1 - at} of the marsh`);"""

TIME_PARSE = """
    const done = arguments[0];
    window.__QUILLMARSH_TRANSPORT__.invoke("get_todos", "{}").then((value) => {
      const text = JSON.stringify(value);
      const start = performance.now();
      let times = 0;
      do { if (JSON.parse(text).length >= 0) times++; } while (performance.now() - start < 50);
      done((performance.now() - start) / times);
    }, (error) => done(String(error)));"""


def todo_rows(xserver, screen, app, stores, runs):
    region = Region(screen, TODO_LIST)
    finals = {}
    for name, store in stores:
        with temporary_home(store) as home:
            _, finals[name], _ = launch_until_at_rest(app, home, xserver.display, region,
                                                      what=f"todos, {name} store, uncounted")
    results = {name: {"times": []} for name, _ in stores}
    for run in range(runs):
        for name, store in stores:
            with temporary_home(store) as home:
                reached, _, _ = launch_until_at_rest(app, home, xserver.display, region,
                                                     finals[name],
                                                     what=f"todos, {name} store, run {run + 1}")
            results[name]["times"].append(reached)
    # Every row in the end, in order; and the floor's parse of the same reply text.
    name, store = stores[0]
    with temporary_home(store) as home:
        session = harness.Session(xserver, home)
        try:
            count = expect_count("todos: to-dos in the get_todos reply",
                                 session.execute_async(COUNT_TODOS), store.todo_count)
            harness.wait_for(lambda: session.execute(
                "return document.querySelectorAll('.todo-list .todo-item').length") == count,
                timeout=300, what="every to-do's row")
            if not session.execute(IN_ORDER):
                raise BenchError("todos: the to-do rows are not in position order")
            results[name]["parse"] = [seconds(session.execute_async(TIME_PARSE),
                                              "todos: JSON.parse") for _ in range(runs)]
        finally:
            session.close()
    return results
