#!/usr/bin/env python3
"""Makes a note store for the benchmarks: a data directory whose quillmarsh.db holds many pages
of realistic page documents (headings, formatted paragraphs, lists, to-do items, code blocks and
now and then a table, about 5 KB each), in workspaces with sub-pages.

  python3 native/bench/seed_store.py DATA_DIR [--pages N] [--workspaces W] [--children C]

The schema and the default rows come from the note store itself (the test bridge opens the
folder once); the pages are then written in one transaction. The pages are spread over W
workspaces; each workspace holds root pages with C sub-pages each. The setting "expanded_nodes"
opens every workspace, so the sidebar starts with the workspaces and their root pages shown.
"""
import argparse
import datetime
import json
import pathlib
import random
import sqlite3
import subprocess
import sys
import urllib.request
import uuid

REPO = pathlib.Path(__file__).resolve().parents[1].parent
BRIDGE = REPO / "build/native/tools/quillmarsh-test-bridge"

WORDS = ("note store page editor sidebar search query result backup folder window theme "
         "workspace layout table column row code block highlight link image task list item "
         "the a of to and in for with on by from quickly slowly carefully every some many few "
         "build measure render parse open close save load move drop expand collapse").split()


def sentence(rng, words=12):
    text = " ".join(rng.choice(WORDS) for _ in range(words))
    return text[0].upper() + text[1:] + "."


def text(value, marks=None):
    node = {"type": "text"}
    if marks:
        node["marks"] = marks
    node["text"] = value
    return node


def paragraph(rng):
    content = [text(sentence(rng, rng.randint(8, 20)) + " ")]
    if rng.random() < 0.5:
        content.append(text(sentence(rng, 3), [{"type": "bold"}]))
        content.append(text(" " + sentence(rng, rng.randint(5, 15))))
    if rng.random() < 0.3:
        content.append(text(" see the notes", [{"type": "link", "attrs": {
            "href": "https://example.com/" + rng.choice(WORDS), "target": "_blank",
            "rel": "noopener noreferrer nofollow", "class": None}}]))
    return {"type": "paragraph", "attrs": {"textAlign": None}, "content": content}


def bullet_list(rng, kind="bulletList"):
    items = []
    for _ in range(rng.randint(2, 5)):
        item = {"type": "taskItem" if kind == "taskList" else "listItem",
                "content": [paragraph(rng)]}
        if kind == "taskList":
            item["attrs"] = {"checked": rng.random() < 0.4}
        items.append(item)
    return {"type": kind, "content": items}


def code_block(rng):
    lines = [f"function {rng.choice(WORDS)}(value) {{",
             f"  const {rng.choice(WORDS)} = value * {rng.randint(2, 99)};",
             f"  return `{rng.choice(WORDS)} ${{value}}`;", "}"]
    return {"type": "codeBlock", "attrs": {"language": rng.choice(["javascript", "python", None])},
            "content": [text("\n".join(lines))]}


def table(rng):
    def cell(kind):
        return {"type": kind, "attrs": {"colspan": 1, "rowspan": 1, "colwidth": None,
                                        "backgroundColor": None},
                "content": [{"type": "paragraph", "attrs": {"textAlign": None},
                             "content": [text(rng.choice(WORDS))]}]}
    rows = [{"type": "tableRow", "content": [cell("tableHeader") for _ in range(3)]}]
    rows += [{"type": "tableRow", "content": [cell("tableCell") for _ in range(3)]}
             for _ in range(rng.randint(2, 4))]
    return {"type": "table", "content": rows}


def document(rng, size=5000):
    blocks = [{"type": "heading", "attrs": {"textAlign": None, "level": 1},
               "content": [text(sentence(rng, 4))]}]
    while len(json.dumps(blocks, separators=(",", ":"))) < size - 600:
        roll = rng.random()
        if roll < 0.55:
            blocks.append(paragraph(rng))
        elif roll < 0.65:
            blocks.append({"type": "heading", "attrs": {"textAlign": None, "level": 2},
                           "content": [text(sentence(rng, 3))]})
        elif roll < 0.78:
            blocks.append(bullet_list(rng))
        elif roll < 0.88:
            blocks.append(bullet_list(rng, "taskList"))
        elif roll < 0.96:
            blocks.append(code_block(rng))
        else:
            blocks.append(table(rng))
    return json.dumps({"type": "doc", "content": blocks}, separators=(",", ":"))


def create_schema(data_dir):
    bridge = subprocess.Popen([str(BRIDGE), "--port", "0", "--data-dir", str(data_dir)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        for line in bridge.stdout:
            if "listening on 127.0.0.1:" in line:
                port = line.rsplit(":", 1)[1].strip()
                request = urllib.request.Request(f"http://127.0.0.1:{port}/invoke/get_pages",
                                                 data=b"{}", method="POST")
                urllib.request.urlopen(request, timeout=30).read()
                return
        raise RuntimeError("the test bridge did not start")
    finally:
        bridge.terminate()
        bridge.wait(10)


def seed(data_dir, pages, workspaces, children, seed_value=1):
    data_dir = pathlib.Path(data_dir)
    data_dir.mkdir(parents=True, exist_ok=True)
    create_schema(data_dir)
    rng = random.Random(seed_value)
    now = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds")
    ids = lambda: str(uuid.UUID(int=rng.getrandbits(128), version=4))  # noqa: E731
    workspace_ids = [ids() for _ in range(workspaces)]
    rows = []
    roots_per_workspace = max(1, pages // (workspaces * (children + 1)))
    while len(rows) < pages:
        for w, workspace in enumerate(workspace_ids):
            for r in range(roots_per_workspace):
                if len(rows) >= pages:
                    break
                root = ids()
                rows.append((root, sentence(rng, 3)[:-1], document(rng), workspace, None, r))
                for c in range(min(children, pages - len(rows))):
                    rows.append((ids(), sentence(rng, 3)[:-1], document(rng), None, root, c))
    with sqlite3.connect(data_dir / "quillmarsh.db") as db:
        db.executemany("INSERT INTO workspaces (id, name, icon, parent_id, position, created_at, "
                       "updated_at) VALUES (?, ?, NULL, NULL, ?, ?, ?)",
                       [(w, f"Workspace {i + 1}", i, now, now)
                        for i, w in enumerate(workspace_ids)])
        db.executemany("INSERT INTO pages (id, title, content, workspace_id, parent_page_id, "
                       "position, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       [(*row, now, now) for row in rows])
        db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('expanded_nodes', ?)",
                   (json.dumps(workspace_ids, separators=(",", ":")),))
    size = sum(len(row[2]) for row in rows)
    return {"pages": len(rows), "workspaces": workspaces, "content_mib": size / 2**20,
            "shown_rows": workspaces + workspaces * roots_per_workspace}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data_dir")
    parser.add_argument("--pages", type=int, default=10_000)
    parser.add_argument("--workspaces", type=int, default=20)
    parser.add_argument("--children", type=int, default=19)
    args = parser.parse_args()
    print(seed(args.data_dir, args.pages, args.workspaces, args.children), file=sys.stderr)


if __name__ == "__main__":
    main()
