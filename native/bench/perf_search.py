"""perf_table.py's search row: `search_pages` in the application's window against the store's
own search statement through SQLite (python's sqlite3 on the same file, the engine's own LOWER
and LIKE) + JSON.parse of the same reply text in the same web view.

Every search, in the page and through SQLite, must find the pages that the seeding placed the
word in: every page for the one letter (each document's "type" keys hold an "e"), half of them
for the common word, five for the rare one."""
import hashlib
import time

import harness
from perf_common import BenchError, expect_count, seconds, sql_step
from perf_documents import compact, page_json
from perf_stores import COMMON_WORD, RARE_WORD, temporary_home
from store_statements import statement

SEARCHES = [("one letter", "e"), ("common word", COMMON_WORD), ("rare word", RARE_WORD)]

# The reply's text, and its length and digest: the keys in the order that the bridge writes them
# (the value handed over may list them in another order).
CHECK_REPLY = """
    const [query, done] = arguments;
    window.__QUILLMARSH_TRANSPORT__.invoke("search_pages", JSON.stringify({ query }))
      .then(async (value) => {
        const text = JSON.stringify(value, ["id", "title", "content", "workspace_id",
          "parent_page_id", "position", "created_at", "updated_at"]);
        (window.__qmBench ??= {})[query] = text;
        const bytes = new TextEncoder().encode(text);
        const digest = await crypto.subtle.digest("SHA-256", bytes);
        done([value.length, bytes.length, [...new Uint8Array(digest)]
          .map((b) => b.toString(16).padStart(2, "0")).join("")]);
      }, (error) => done(String(error)));
"""

# One search from the transport's call to the parsed reply: [milliseconds, pages found].
TIME_SEARCH = """
    const [query, done] = arguments;
    const args = JSON.stringify({ query });
    const start = performance.now();
    window.__QUILLMARSH_TRANSPORT__.invoke("search_pages", args).then(
      (value) => { const elapsed = performance.now() - start; done([elapsed, value.length]); },
      (error) => done(String(error)));
"""

TIME_PARSE = """
    const text = window.__qmBench[arguments[0]];
    const start = performance.now();
    let times = 0;  // whole milliseconds on this clock: repeat small ones
    do {
      if (JSON.parse(text).length >= 0) times++;
    } while (performance.now() - start < 20);
    return (performance.now() - start) / times;
"""


def wanted_pages(store, query):
    return store.page_count if len(query) == 1 else store.mentions[query]


def search_rows(xserver, store, runs):
    search_sql = statement("kSearchPagesSql")
    results = {}
    with temporary_home(store) as home:
        session = harness.Session(xserver, home)
        try:
            harness.wait_for(lambda: session.execute(
                "return document.querySelectorAll('.tree-node').length > 0"), timeout=120,
                what="the sidebar rows")
            db = store.connect()
            for label, query in SEARCHES:
                with sql_step(f"search {label} through SQLite"):
                    rows = db.execute(search_sql, (f"%{query.lower()}%",)).fetchall()
                expect_count(f"search {label}: pages the SELECT found", len(rows),
                             wanted_pages(store, query))
                expected = compact([page_json(tuple(v.decode() if isinstance(v, bytes) else v
                                                    for v in row)) for row in rows]).encode()
                check = session.execute_async(CHECK_REPLY, query)
                if not isinstance(check, list) or check[2] != hashlib.sha256(expected).hexdigest():
                    raise BenchError(f"search {label}: the reply differs from the JSON of the "
                                     f"SQLite rows ({check} against {len(rows)} rows, "
                                     f"{len(expected)} bytes)")
                results[label] = {"rows": len(rows), "bytes": len(expected), "app": [],
                                  "select": [], "parse": []}
            count = {"rare word": max(runs * 4, 20)}
            for turn in range(max(count.get(label, runs) for label, _ in SEARCHES)):
                for label, query in SEARCHES:
                    if turn >= count.get(label, runs):
                        continue
                    result = results[label]
                    timed = session.execute_async(TIME_SEARCH, query)
                    if not isinstance(timed, list):
                        raise BenchError(f"search {label} in the page: {timed}")
                    result["app"].append(seconds(timed[0], f"search {label} in the page"))
                    expect_count(f"search {label}: pages found in the page", timed[1],
                                 result["rows"])
                    with sql_step(f"search {label} through SQLite"):
                        start = time.perf_counter()
                        found = db.execute(search_sql, (f"%{query.lower()}%",)).fetchall()
                        result["select"].append(time.perf_counter() - start)
                    expect_count(f"search {label}: pages the SELECT found", len(found),
                                 result["rows"])
                    result["parse"].append(seconds(session.execute(TIME_PARSE, query),
                                                   f"search {label}: JSON.parse"))
            db.close()
        finally:
            session.close()
    return results
