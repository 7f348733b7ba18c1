"""perf_table.py's keystroke rows: a key typed through WebDriver with the caret in a paragraph of
a 10 KB, 100 KB and 1 MB page and in a code block of the 1 MB page, from the keydown event's
time stamp until the `update_page` reply reaches the page (the row rewritten), against
serialising the document in the page + one run of the store's own UPDATE of the same row
through SQLite.

Each key must bring exactly one save, the stored row must hold every typed key afterwards, and
each UPDATE of the floor must rewrite the one row."""
import sqlite3
import time

import harness
from perf_common import BenchError, expect_count, seconds, sql_step
from perf_stores import temporary_home
from store_statements import statement

KEY_CASES = [("10 KB, paragraph", "Bench 10 KB", "paragraph"),
             ("100 KB, paragraph", "Bench 100 KB", "paragraph"),
             ("1 MB, paragraph", "Bench 1 MB", "paragraph"),
             ("1 MB, code block", "Bench 1 MB", "codeBlock")]

# Puts the caret at the end of the middle node of the kind asked for and arms the probe: each
# key's keydown time stamp and the times its update_page call is sent and answered.
PLACE_CARET = """
    const [nodeType] = arguments;
    const editor = document.querySelector(".ProseMirror").editor;
    const found = [];
    editor.state.doc.descendants((node, pos) => {
      if (node.type.name === nodeType && node.content.size > 0)
        found.push(pos + node.nodeSize - 1);
      return node.type.name !== "codeBlock";
    });
    if (found.length === 0) return [0, "document without one"];
    const pos = found[Math.floor(found.length / 2)];
    editor.commands.setTextSelection(pos);
    editor.view.focus();
    editor.commands.scrollIntoView();
    const probe = (window.__qmProbe = { keydown: [], sent: [], answered: [] });
    window.addEventListener("keydown", (e) => probe.keydown.push(e.timeStamp), true);
    const handler = window.webkit.messageHandlers.quillmarsh;
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      const reply = post(message);
      if (message && message.command === "update_page") {
        probe.sent.push(performance.now());
        reply.finally(() => probe.answered.push(performance.now()));
      }
      return reply;
    };
    return [found.length, editor.state.selection.$from.parent.type.name];
"""

# The page's clock counts whole milliseconds: repeat for 50 ms and divide.
TIME_SERIALISE = """
    const editor = document.querySelector(".ProseMirror").editor;
    const start = performance.now();
    let times = 0;
    while (performance.now() - start < 50) {
      if (JSON.stringify(editor.getJSON()).length > 0) times++;
    }
    return (performance.now() - start) / times;
"""


def type_keys(xserver, home, label, node_type, keystrokes):
    """Types the keys in the window; answers (answered, sent, serialise) in seconds."""
    session = harness.Session(xserver, home)
    try:
        harness.wait_for(lambda: session.execute(
            "return !!document.querySelector('.ProseMirror')?.editor"), what="the editor")
        placed = session.execute(PLACE_CARET, node_type)
        if placed[1] != node_type:
            raise BenchError(f"keys, {label}: the caret is in a {placed[1]}")
        serialise = []
        for i in range(keystrokes):
            session._request("POST", f"/session/{session.id}/actions", {"actions": [{
                "type": "key", "id": "keyboard", "actions": [
                    {"type": "keyDown", "value": "x"}, {"type": "keyUp", "value": "x"}]}]})
            harness.wait_for(lambda: session.execute(
                "return window.__qmProbe.answered.length") >= i + 1, timeout=30,
                interval=0.005, what="the update_page reply")
            serialise.append(seconds(session.execute(TIME_SERIALISE),
                                     f"keys, {label}: serialising"))
        probe = session.execute("return window.__qmProbe")
        if not (len(probe["keydown"]) == len(probe["sent"]) == len(probe["answered"])
                == keystrokes):
            raise BenchError(f"keys, {label}: expected one save per keystroke, got {probe}")
        answered = [(a - k) / 1000 for k, a in zip(probe["keydown"], probe["answered"])]
        sent = [(s - k) / 1000 for k, s in zip(probe["keydown"], probe["sent"])]
    finally:
        session.close()
    return answered, sent, serialise


def key_rows(xserver, store, keystrokes):
    select_sql, update_sql = statement("kSelectPageSql"), statement("kUpdatePageSql")
    results = {}
    for label, title, node_type in KEY_CASES:
        page_id = store.pages[title]
        with temporary_home(store, [("last_selected_page", page_id),
                                    ("last_view", "editor")]) as home:
            answered, sent, serialise = type_keys(xserver, home, label, node_type, keystrokes)
            stored = sqlite3.connect(home.db_file)
            with sql_step(f"keys, {label}: reading the stored page"):
                row = stored.execute(select_sql, (page_id,)).fetchone()
            stored.close()
            if row is None or "x" * keystrokes not in row[2]:
                raise BenchError(f"keys, {label}: the typed text was not stored")
            content = row[2]
            updates = []
            db = sqlite3.connect(home.db_file, isolation_level=None)
            for i in range(keystrokes):
                with sql_step(f"keys, {label}: the UPDATE"):
                    start = time.perf_counter()
                    written = db.execute(update_sql, (title, content + " " * (i % 2), None, None,
                                                      0, f"2027-01-01T00:00:00.{i:03d}+00:00",
                                                      page_id))
                    updates.append(time.perf_counter() - start)
                expect_count(f"keys, {label}: rows the UPDATE rewrote", written.rowcount, 1)
            db.close()
        results[label] = {"answered": answered, "sent": sent, "serialise": serialise,
                          "update": updates, "bytes": len(content.encode())}
    return results
