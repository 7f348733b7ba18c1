"""The note stores that perf_table.py's rows start the application over: the application's own
schema, filled through the store's own INSERT statements (store_statements.py), each write
checked to have written its rows."""
import contextlib
import random
import shutil
import sqlite3
import uuid

import harness
from perf_common import BenchError, expect_count, sql_step
from perf_documents import Documents
from store_statements import statement

COMMON_WORD = "kingfisher"
RARE_WORD = "zanzibar"
TABLES = {"workspaces", "pages", "attachments", "settings", "todos"}


def make_schema(xserver, folder):
    """A database file with the application's own schema: the app's first start makes it."""
    home = harness.Home()
    app = harness.AppProcess(home, xserver.display)
    try:
        window = harness.find_window(xserver.display, pid=app.process.pid)
        harness.wait_for(lambda: home.db_file.exists(), what="the note store")
        harness.close_window(xserver.display, window)
        status = app.wait(30)
    finally:
        app.kill()
    if status != 0:
        raise BenchError(f"the first start that makes the schema ended with status {status}")
    schema = folder / "schema.db"
    shutil.copy(home.db_file, schema)
    home.remove()
    db = sqlite3.connect(schema)
    tables = {name for name, in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
    db.close()
    if not TABLES <= tables:
        raise BenchError(f"the application's first start left the tables {sorted(tables)}")
    return schema


class Store:
    def __init__(self, path):
        self.path = path
        self.pages = {}  # title -> id, for the pages the rows look for
        self.page_count = 0
        self.mentions = {}  # word -> how many pages hold it
        self.todo_count = 0

    def connect(self):
        connection = sqlite3.connect(self.path, isolation_level=None)
        connection.text_factory = bytes
        return connection


def write_rows(db, sql, rows, what):
    """Runs the store's INSERT `sql` for each row; every one must write its row."""
    with sql_step(f"writing {what}"):
        written = db.executemany(sql, rows).rowcount
    expect_count(f"rows written: {what}", written, len(rows))


def fill_store(schema, path, pages, seed, extra_pages=()):
    shutil.copy(schema, path)
    store = Store(path)
    docs = Documents(seed)
    rng = random.Random(seed)
    db = sqlite3.connect(path)
    stamp = lambda n: f"2026-{1 + n % 12:02d}-{1 + n % 28:02d}T{n % 24:02d}:{n % 60:02d}:00.{n:09d}+00:00"  # noqa: E731
    ident = lambda: str(uuid.UUID(int=rng.getrandbits(128), version=4))  # noqa: E731
    workspaces = [ident() for _ in range(10 if pages > 10 else 1)]
    write_rows(db, statement("kInsertWorkspaceSql"),
               [(workspace, f"Workspace {i + 1}", None, None, i, stamp(i), stamp(i))
                for i, workspace in enumerate(workspaces)], "workspaces")
    rare = set(rng.sample(range(pages), min(5, pages)))
    placed = []  # (id, workspace) of pages that can hold children
    rows = []
    mentions = {COMMON_WORD: 0, RARE_WORD: 0}
    for n in range(pages):
        extra = ([COMMON_WORD] if n % 2 == 0 else []) + ([RARE_WORD] if n in rare else [])
        for word in extra:
            mentions[word] += 1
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
        for word in extra:
            mentions[word] = mentions.get(word, 0) + 1
        rows.append((page_id, title, Documents(size).document(size, extra), None, None, len(rows),
                     stamp(len(rows)), stamp(len(rows))))
    write_rows(db, statement("kInsertPageSql"), rows, "pages")
    db.commit()
    db.close()
    store.page_count, store.mentions = len(rows), mentions
    return store


def set_settings(db, settings):
    write_rows(db, statement("kUpsertSettingSql"), list(settings), "settings")


def home_with(store, settings=()):
    home = harness.Home()
    home.app_data_dir.mkdir(parents=True)
    shutil.copy(store.path, home.db_file)
    db = sqlite3.connect(home.db_file)
    set_settings(db, settings)
    db.commit()
    db.close()
    return home


def todo_store(schema, path, count):
    shutil.copy(schema, path)
    db = sqlite3.connect(path)
    write_rows(db, statement("kInsertTodoSql"),
               [(f"00000000-0000-4000-8000-{i:012d}", f"To-do {i} of the marsh", 0, i,
                 f"2026-{1 + i % 12:02d}-{1 + i % 28:02d}" if i % 3 == 0 else None,
                 ("", "home", "work,errands", "later")[i % 4],
                 f"2026-01-01T00:00:00.{i:09d}+00:00", f"2026-02-01T00:00:00.{i:09d}+00:00")
                for i in range(count)], "to-dos")
    set_settings(db, [("last_view", "todo")])
    db.commit()
    db.close()
    store = Store(path)
    store.todo_count = count
    return store


@contextlib.contextmanager
def temporary_home(store, settings=()):
    """A home holding a copy of `store`, removed when the block ends, whatever its outcome."""
    home = home_with(store, settings)
    try:
        yield home
    finally:
        home.remove()
