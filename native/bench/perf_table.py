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
"""
import argparse
import hashlib
import json
import os
import pathlib
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time
import uuid

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.dont_write_bytecode = True  # no __pycache__ beside the imported harness and shell_bench
sys.path.insert(0, str(REPO / "native/tests/e2e"))
sys.path.insert(0, str(HERE))
import harness  # noqa: E402
import shell_bench  # noqa: E402

SCREEN = shell_bench.SCREEN
WINDOW = shell_bench.WINDOW
LEFT = (SCREEN[0] - WINDOW[0]) // 2
TOP = (SCREEN[1] - WINDOW[1]) // 2
SIDEBAR = (LEFT + 4, TOP + 4, 260, WINDOW[1] - 8)           # x, y, width, height on the screen
EDITOR = (LEFT + 320, TOP + 60, WINDOW[0] - 340, WINDOW[1] - 120)

COMMON_WORD = "kingfisher"
RARE_WORD = "zanzibar"
SEARCHES = [("one letter", "e"), ("common word", COMMON_WORD), ("rare word", RARE_WORD)]
PAGE_COLUMNS = ("SELECT id, title, content, workspace_id, parent_page_id, position, created_at, "
                "updated_at\n             ")
SEARCH_SQL = (PAGE_COLUMNS + "FROM pages WHERE LOWER(title) LIKE ?1 OR LOWER(content) LIKE ?1 "
              "ORDER BY updated_at DESC")
UPDATE_SQL = ("UPDATE pages SET title = ?1, content = ?2, workspace_id = ?3, parent_page_id = ?4,"
              "\n             position = ?5, updated_at = ?6 WHERE id = ?7")


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def med(values):
    return statistics.median(values) if values else float("nan")


# ---- page documents ---------------------------------------------------------------------------

WORDS = ("note idea plan draft meeting budget river stone garden window letter morning ticket "
         "market report question answer project summer winter harbour lantern copper willow "
         "orchard station theory method sample result figure review update release branch commit "
         "server client module layer buffer record column index query filter cursor thread").split()


class Documents:
    """Realistic page documents in the editor's stored form (keys in the document's order)."""

    def __init__(self, seed):
        self.random = random.Random(seed)

    def words(self, count, extra=()):
        chosen = [self.random.choice(WORDS) for _ in range(count)]
        for word in extra:
            chosen.insert(self.random.randrange(len(chosen) + 1), word)
        return " ".join(chosen)

    def text(self, count, extra=()):
        r = self.random
        out, sentence = [], self.words(count, extra).capitalize() + "."
        parts = sentence.split(" ")
        i = 0
        while i < len(parts):
            n = r.randint(3, 12)
            piece = " ".join(parts[i:i + n]) + (" " if i + n < len(parts) else "")
            i += n
            kind = r.random()
            node = {"type": "text"}
            if kind < 0.08:
                node["marks"] = [{"type": "bold"}]
            elif kind < 0.14:
                node["marks"] = [{"type": "italic"}]
            elif kind < 0.18:
                node["marks"] = [{"type": "code"}]
            elif kind < 0.21:
                node["marks"] = [{"type": "link", "attrs": {
                    "href": f"https://example.org/{r.choice(WORDS)}/{r.randint(1, 999)}",
                    "target": "_blank", "rel": "noopener noreferrer nofollow", "class": None}}]
            node["text"] = piece
            out.append(node)
        return out

    def paragraph(self, words=30, extra=()):
        return {"type": "paragraph", "attrs": {"textAlign": None},
                "content": self.text(words, extra)}

    def item(self, kind, words=10):
        node = {"type": kind}
        if kind == "taskItem":
            node["attrs"] = {"checked": self.random.random() < 0.4}
        node["content"] = [self.paragraph(words)]
        return node

    def code(self, lines):
        r = self.random
        body = []
        for n in range(lines):
            name = r.choice(WORDS)
            body.append(r.choice([
                f"const {name}{n} = items.filter((x) => x.{name} > {r.randint(0, 99)});",
                f"\tif ({name} === \"{r.choice(WORDS)}\") return {{ {name}, count: {n} }};",
                f"def {name}_{n}(value):\n    return value * {r.randint(2, 9)}  # {name}",
                f"SELECT {name}, COUNT(*) FROM records WHERE id > {n} GROUP BY {name};"]))
        return {"type": "codeBlock", "attrs": {"language": r.choice(["javascript", "python", "sql", None])},
                "content": [{"type": "text", "text": "\n".join(body)}]}

    def table(self):
        def cell(kind, words):
            return {"type": kind, "attrs": {"colspan": 1, "rowspan": 1, "colwidth": None},
                    "content": [self.paragraph(words)]}
        rows = [{"type": "tableRow", "content": [cell("tableHeader", 2) for _ in range(3)]}]
        rows += [{"type": "tableRow", "content": [cell("tableCell", 4) for _ in range(3)]}
                 for _ in range(self.random.randint(2, 4))]
        return {"type": "table", "content": rows}

    def block(self):
        r = self.random
        roll = r.random()
        if roll < 0.12:
            return {"type": "heading", "attrs": {"textAlign": None, "level": r.choice([1, 2, 2, 3])},
                    "content": self.text(5)}
        if roll < 0.55:
            return self.paragraph(r.randint(15, 45))
        if roll < 0.65:
            return {"type": "bulletList",
                    "content": [self.item("listItem") for _ in range(r.randint(2, 5))]}
        if roll < 0.71:
            return {"type": "orderedList", "attrs": {"start": 1, "type": None},
                    "content": [self.item("listItem") for _ in range(r.randint(2, 5))]}
        if roll < 0.77:
            return {"type": "taskList",
                    "content": [self.item("taskItem", 6) for _ in range(r.randint(2, 4))]}
        if roll < 0.87:
            return self.code(r.randint(3, 10))
        if roll < 0.93:
            return self.table()
        return {"type": "blockquote", "content": [self.paragraph(20)]}

    def document(self, size, extra=()):
        blocks = [{"type": "heading", "attrs": {"textAlign": None, "level": 1},
                   "content": [{"type": "text", "text": self.words(4).title()}]}]
        total = 0
        while total < size:
            blocks.append(self.block())
            total += len(compact(blocks[-1])) + 1
        for word in extra:  # each in a paragraph of its own somewhere in the page
            blocks.insert(self.random.randint(1, len(blocks)), self.paragraph(20, [word]))
        return compact({"type": "doc", "content": blocks})


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def page_json(row):
    """A page row as the bridge writes it, for checking the replies byte for byte."""
    keys = ("id", "title", "content", "workspace_id", "parent_page_id", "position", "created_at",
            "updated_at")
    return dict(zip(keys, row))


# ---- stores -----------------------------------------------------------------------------------

def make_schema(xserver, folder):
    """A database file with the application's own schema: the app's first start makes it."""
    home = harness.Home()
    app = harness.AppProcess(home, xserver.display)
    try:
        window = harness.find_window(xserver.display, pid=app.process.pid)
        harness.wait_for(lambda: home.db_file.exists(), what="the note store")
        harness.close_window(xserver.display, window)
        app.wait(30)
    finally:
        app.kill()
    schema = folder / "schema.db"
    shutil.copy(home.db_file, schema)
    home.remove()
    return schema


class Store:
    def __init__(self, path):
        self.path = path
        self.pages = {}  # title -> id, for the pages the rows look for

    def connect(self):
        connection = sqlite3.connect(self.path, isolation_level=None)
        connection.text_factory = bytes
        return connection


def fill_store(schema, path, pages, seed, extra_pages=()):
    shutil.copy(schema, path)
    store = Store(path)
    docs = Documents(seed)
    rng = random.Random(seed)
    db = sqlite3.connect(path)
    stamp = lambda n: f"2026-{1 + n % 12:02d}-{1 + n % 28:02d}T{n % 24:02d}:{n % 60:02d}:00.{n:09d}+00:00"  # noqa: E731
    ident = lambda: str(uuid.UUID(int=rng.getrandbits(128), version=4))  # noqa: E731
    workspaces = [ident() for _ in range(10 if pages > 10 else 1)]
    for i, workspace in enumerate(workspaces):
        db.execute("INSERT INTO workspaces VALUES (?, ?, NULL, NULL, ?, ?, ?)",
                   (workspace, f"Workspace {i + 1}", i, stamp(i), stamp(i)))
    rare = set(rng.sample(range(pages), min(5, pages)))
    placed = []  # (id, workspace) of pages that can hold children
    rows = []
    for n in range(pages):
        extra = ([COMMON_WORD] if n % 2 == 0 else []) + ([RARE_WORD] if n in rare else [])
        content = docs.document(4700, extra)
        page_id = ident()
        if n < 200 or not placed or pages <= 10:
            workspace, parent = (None if n % 2 else workspaces[n % len(workspaces)]), None
        else:
            parent, workspace = rng.choice(placed)
        placed.append((page_id, workspace))
        rows.append((page_id, f"{docs.words(3).title()} {n}", content, workspace, parent, n,
                     stamp(n), stamp(n)))
    for title, size, extra in extra_pages:
        page_id = ident()
        store.pages[title] = page_id
        rows.append((page_id, title, Documents(size).document(size, extra), None, None, len(rows),
                     stamp(len(rows)), stamp(len(rows))))
    db.executemany("INSERT INTO pages (id, title, content, workspace_id, parent_page_id, position,"
                   " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()
    return store


def home_with(store, settings=()):
    home = harness.Home()
    home.app_data_dir.mkdir(parents=True)
    shutil.copy(store.path, home.db_file)
    db = sqlite3.connect(home.db_file)
    for key, value in settings:
        db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", (key, value))
    db.commit()
    db.close()
    return home


# ---- the screen ----------------------------------------------------------------------------------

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
        import ctypes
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
                         limit=90.0):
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
        memory = shell_bench.tree_memory(process.pid)
    finally:
        shell_bench.kill_tree(process)
    time.sleep(0.5)
    return reached, seen if final is None else final, memory


# ---- rows ------------------------------------------------------------------------------------

def search_rows(xserver, store, runs):
    home = home_with(store)
    session = harness.Session(xserver, home)
    results = {}
    try:
        harness.wait_for(lambda: session.execute(
            "return document.querySelectorAll('.tree-node').length > 0"), timeout=120,
            what="the sidebar rows")
        db = store.connect()
        for label, query in SEARCHES:
            rows = db.execute(SEARCH_SQL, (f"%{query.lower()}%",)).fetchall()
            expected = compact([page_json(tuple(v.decode() if isinstance(v, bytes) else v
                                                for v in row)) for row in rows]).encode()
            check = session.execute_async("""
                const [query, done] = arguments;
                window.__QUILLMARSH_TRANSPORT__.invoke("search_pages", JSON.stringify({ query }))
                  .then(async (value) => {
                    // The reply's text: the keys in the order that the bridge writes them
                    // (the value handed over may list them in another order).
                    const text = JSON.stringify(value, ["id", "title", "content", "workspace_id",
                      "parent_page_id", "position", "created_at", "updated_at"]);
                    (window.__qmBench ??= {})[query] = text;
                    const bytes = new TextEncoder().encode(text);
                    const digest = await crypto.subtle.digest("SHA-256", bytes);
                    done([value.length, bytes.length, [...new Uint8Array(digest)]
                      .map((b) => b.toString(16).padStart(2, "0")).join("")]);
                  }, (error) => done(String(error)));
            """, query)
            if check[2] != hashlib.sha256(expected).hexdigest():
                raise AssertionError(f"{label}: the reply differs from the JSON of the SQLite rows "
                                     f"({check} against {len(rows)} rows, {len(expected)} bytes)")
            results[label] = {"rows": len(rows), "bytes": len(expected), "app": [], "select": [],
                              "parse": []}
        count = {"rare word": max(runs * 4, 20)}
        for turn in range(max(count.get(label, runs) for label, _ in SEARCHES)):
            for label, query in SEARCHES:
                if turn >= count.get(label, runs):
                    continue
                result = results[label]
                result["app"].append(session.execute_async("""
                    const [query, done] = arguments;
                    const args = JSON.stringify({ query });
                    const start = performance.now();
                    window.__QUILLMARSH_TRANSPORT__.invoke("search_pages", args).then(
                      (value) => done(value.length >= 0 ? performance.now() - start : -1),
                      (error) => done(String(error)));
                """, query) / 1000)
                start = time.perf_counter()
                db.execute(SEARCH_SQL, (f"%{query.lower()}%",)).fetchall()
                result["select"].append(time.perf_counter() - start)
                result["parse"].append(session.execute("""
                    const text = window.__qmBench[arguments[0]];
                    const start = performance.now();
                    let times = 0;  // whole milliseconds on this clock: repeat small ones
                    do {
                      if (JSON.parse(text).length >= 0) times++;
                    } while (performance.now() - start < 20);
                    return (performance.now() - start) / times;
                """, query) / 1000)
        db.close()
    finally:
        session.close()
        home.remove()
    return results


def start_rows(xserver, screen, app, stores, runs):
    region = Region(screen, SIDEBAR)
    finals = {}
    for name, store in stores:
        home = home_with(store)
        _, finals[name], _ = launch_until_at_rest(app, home, xserver.display, region)
        home.remove()
    results = {name: {"times": [], "peak": [], "steady": []} for name, _ in stores}
    for _ in range(runs):
        for name, store in stores:
            home = home_with(store)
            reached, _, memory = launch_until_at_rest(app, home, xserver.display, region,
                                                      finals[name])
            home.remove()
            if reached is not None:
                results[name]["times"].append(reached)
            results[name]["peak"].append(memory["peak_rss_mib"])
            results[name]["steady"].append(memory["rss_mib"])
    return results


def bare_paints(xserver, screen, bare, count):
    paints = []
    for _ in range(count):
        home = harness.Home()
        painted, _ = shell_bench.start_to_first_paint([str(bare), "--software-rendering"],
                                                      home.env(xserver.display), screen, settle=0.5)
        home.remove()
        if painted is not None:
            paints.append(painted)
    return paints


def open_rows(xserver, screen, app, bare, store, runs):
    settings = [("last_selected_page", store.pages["Bench 1 MB"]), ("last_view", "editor")]
    region = Region(screen, EDITOR)
    home = home_with(store, settings)
    _, final, _ = launch_until_at_rest(app, home, xserver.display, region, quiet=4.0)
    home.remove()
    times, paints = [], []
    for _ in range(runs):
        home = home_with(store, settings)
        reached, _, _ = launch_until_at_rest(app, home, xserver.display, region, final,
                                             tolerance=0.1)
        home.remove()
        if reached is not None:
            times.append(reached)
        paints += bare_paints(xserver, screen, bare, 1)
    # The editor's own work on the document, in the app's web view: setContent and layout.
    home = home_with(store, settings)
    session = harness.Session(xserver, home)
    try:
        harness.wait_for(lambda: session.execute(
            "return !!document.querySelector('.ProseMirror')?.editor"), what="the editor")
        layouts = [session.execute_async("""
            const done = arguments[0];
            const editor = document.querySelector(".ProseMirror").editor;
            const doc = editor.getJSON();
            editor.commands.setContent({ type: "doc", content: [{ type: "paragraph" }] });
            requestAnimationFrame(() => setTimeout(() => {
              const start = performance.now();
              editor.commands.setContent(doc);
              void editor.view.dom.getBoundingClientRect().height;
              requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
            }, 0));
        """) / 1000 for _ in range(runs)]
    finally:
        session.close()
        home.remove()
    return {"times": times, "bare": paints, "layout": layouts}


KEY_CASES = [("10 KB, paragraph", "Bench 10 KB", "paragraph"),
             ("100 KB, paragraph", "Bench 100 KB", "paragraph"),
             ("1 MB, paragraph", "Bench 1 MB", "paragraph"),
             ("1 MB, code block", "Bench 1 MB", "codeBlock")]


def key_rows(xserver, store, keystrokes):
    results = {}
    for label, title, node_type in KEY_CASES:
        page_id = store.pages[title]
        home = home_with(store, [("last_selected_page", page_id), ("last_view", "editor")])
        session = harness.Session(xserver, home)
        try:
            harness.wait_for(lambda: session.execute(
                "return !!document.querySelector('.ProseMirror')?.editor"), what="the editor")
            placed = session.execute("""
                const [nodeType] = arguments;
                const editor = document.querySelector(".ProseMirror").editor;
                const found = [];
                editor.state.doc.descendants((node, pos) => {
                  if (node.type.name === nodeType && node.content.size > 0)
                    found.push(pos + node.nodeSize - 1);
                  return node.type.name !== "codeBlock";
                });
                const pos = found[Math.floor(found.length / 2)];
                editor.commands.setTextSelection(pos);
                editor.view.focus();
                editor.commands.scrollIntoView();
                // Each key's keydown time stamp and the time its update_page reply arrives.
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
            """, node_type)
            if placed[1] != node_type:
                raise AssertionError(f"{label}: the caret is in a {placed[1]}")
            serialise = []
            for i in range(keystrokes):
                session._request("POST", f"/session/{session.id}/actions", {"actions": [{
                    "type": "key", "id": "keyboard", "actions": [
                        {"type": "keyDown", "value": "x"}, {"type": "keyUp", "value": "x"}]}]})
                harness.wait_for(lambda: session.execute(
                    "return window.__qmProbe.answered.length") >= i + 1, timeout=30,
                    interval=0.005, what="the update_page reply")
                # The page's clock counts whole milliseconds: repeat for 50 ms and divide.
                serialise.append(session.execute("""
                    const editor = document.querySelector(".ProseMirror").editor;
                    const start = performance.now();
                    let times = 0;
                    while (performance.now() - start < 50) {
                      if (JSON.stringify(editor.getJSON()).length > 0) times++;
                    }
                    return (performance.now() - start) / times;
                """) / 1000)
            probe = session.execute("return window.__qmProbe")
            if not (len(probe["keydown"]) == len(probe["answered"]) == keystrokes):
                raise AssertionError(f"{label}: expected one save per keystroke, got {probe}")
            answered = [(a - k) / 1000 for k, a in zip(probe["keydown"], probe["answered"])]
            sent = [(s - k) / 1000 for k, s in zip(probe["keydown"], probe["sent"])]
        finally:
            session.close()
        stored = sqlite3.connect(home.db_file)
        content, = stored.execute("SELECT content FROM pages WHERE id = ?", (page_id,)).fetchone()
        stored.close()
        if "x" * keystrokes not in content:
            raise AssertionError(f"{label}: the typed text was not stored")
        updates = []
        db = sqlite3.connect(home.db_file, isolation_level=None)
        for i in range(keystrokes):
            start = time.perf_counter()
            db.execute(UPDATE_SQL, (title, content + " " * (i % 2), None, None, 0,
                                    f"2027-01-01T00:00:00.{i:03d}+00:00", page_id))
            updates.append(time.perf_counter() - start)
        db.close()
        home.remove()
        results[label] = {"answered": answered, "sent": sent, "serialise": serialise,
                          "update": updates, "bytes": len(content.encode())}
    return results


TODO_LIST = (LEFT + 330, TOP + 230, 500, 200)  # the top rows of the to-do list on the screen


def todo_store(schema, path, count):
    shutil.copy(schema, path)
    db = sqlite3.connect(path)
    db.executemany(
        "INSERT INTO todos (id, title, completed, position, due_date, tags, created_at,"
        " updated_at) VALUES (?, ?, 0, ?, ?, ?, ?, ?)",
        [(f"00000000-0000-4000-8000-{i:012d}", f"To-do {i} of the marsh", i,
          f"2026-{1 + i % 12:02d}-{1 + i % 28:02d}" if i % 3 == 0 else None,
          ("", "home", "work,errands", "later")[i % 4],
          f"2026-01-01T00:00:00.{i:09d}+00:00", f"2026-02-01T00:00:00.{i:09d}+00:00")
         for i in range(count)])
    db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('last_view', 'todo')")
    db.commit()
    db.close()
    return Store(path)


def todo_rows(xserver, screen, app, stores, runs):
    region = Region(screen, TODO_LIST)
    finals = {}
    for name, store in stores:
        home = home_with(store)
        _, finals[name], _ = launch_until_at_rest(app, home, xserver.display, region)
        home.remove()
    results = {name: {"times": []} for name, _ in stores}
    for _ in range(runs):
        for name, store in stores:
            home = home_with(store)
            reached, _, _ = launch_until_at_rest(app, home, xserver.display, region, finals[name])
            home.remove()
            if reached is not None:
                results[name]["times"].append(reached)
    # Every row in the end, in order; and the floor's parse of the same reply text.
    name, store = stores[0]
    home = home_with(store)
    session = harness.Session(xserver, home)
    try:
        count = session.execute_async("""
            const done = arguments[0];
            window.__QUILLMARSH_TRANSPORT__.invoke("get_todos", "{}").then(
              (value) => done(value.length), (error) => done(String(error)));""")
        harness.wait_for(lambda: session.execute(
            "return document.querySelectorAll('.todo-list .todo-item').length") == count,
            timeout=300, what="every to-do's row")
        in_order = session.execute("""
            const titles = [...document.querySelectorAll(".todo-list .todo-item-title")];
            return titles.every((t, at) => t.textContent ===
              `To-do ${titles.length - 1 - at} of the marsh`);""")
        if not in_order:
            raise AssertionError("the to-do rows are not in position order")
        results[name]["parse"] = [session.execute_async("""
            const done = arguments[0];
            window.__QUILLMARSH_TRANSPORT__.invoke("get_todos", "{}").then((value) => {
              const text = JSON.stringify(value);
              const start = performance.now();
              let times = 0;
              do { if (JSON.parse(text).length >= 0) times++; } while (performance.now() - start < 50);
              done((performance.now() - start) / times);
            }, (error) => done(String(error)));""") / 1000 for _ in range(runs)]
    finally:
        session.close()
        home.remove()
    return results


def paint_rows(xserver, screen, app, bare, store, runs):
    apps, bares = [], []
    for counted in [False] + [True] * runs:
        home = home_with(store)
        painted, _ = shell_bench.start_to_first_paint([str(app)], home.env(xserver.display),
                                                      screen, settle=0.5)
        home.remove()
        bare_paint = bare_paints(xserver, screen, bare, 1)
        if counted:
            apps += [painted] if painted is not None else []
            bares += bare_paint
    return {"app": apps, "bare": bares}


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
    app, bare = build / "native/src/shell/quillmarsh", build / "native/bench/quillmarsh_bare_window"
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
                   f"{ms(med(big_times))}, p95 {ms(percentile(big_times, 0.95))}"
                   if big_times else "-",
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
