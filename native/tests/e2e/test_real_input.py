"""Keys typed as the keyboard sends them are kept where they were typed: in the real window, text
typed with real X key events (15 ms a key, as xdotool types without waiting for the page) is
followed 0-50 ms after its last key by what the user does next: a click on another page of the
tree, a click from the title into the body, the window manager asking the window to close, the
process being killed. Every key must end up stored in the field it was typed into, in order,
and in no other (when the process is killed: every key that the page had received, but the one
it was handling); and while another program holds the database, the window must stay usable,
ask before it closes with text not stored, and store the text once the database is free.

WebDriver only reads the page's state and finds points on the screen; all input is X input.
Each field is typed with letters of its own, so a failure names the keys lost and the keys that
came from elsewhere, with whose they are."""
import difflib
import json
import os
import pathlib
import random
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402
from received_keys import ReceivedKeys  # noqa: E402
from test_typing import CENTRE, EDITOR_STATE, text_of  # noqa: E402

# How long the stored rows may take to show what was typed: a loss waits it out.
SETTLE = 12.0
# Between the last key and the next action: the pacing of the scenario, not a wait for state.
GAPS_MS = (0, 10, 25, 50)
# `xdotool type --delay N` sends a key about every N/2 ms (20 keys at --delay 30 take some
# 0.35 s). So `--delay 15`, as most scenarios type, sends a key every 8 ms or so, faster than the
# page takes them; the kill scenario types at 30 ms a key, which is a delay of 60.
KILL_DELAY = 60
# A kill from 0 to 28 ms after a key typed at 30 ms a key: any moment of typing, as the process
# cannot know whether more keys were coming.
KILL_GAPS_MS = (0, 4, 8, 12, 16, 20, 24, 28)
EMPTY_DOC = json.dumps({"type": "doc", "content": [{"type": "paragraph"}]})

# A point just right of the end of the body's last line (a click there puts the caret at the
# end of the page), or of the title field's text.
BODY_END = """
const block = document.querySelector('.editor-content .ProseMirror').lastElementChild;
const range = document.createRange();
range.selectNodeContents(block);
const lines = [...range.getClientRects()].filter((r) => r.height > 0);
const box = block.getBoundingClientRect();
const line = lines.length ? lines[lines.length - 1] : box;
const x = lines.length ? line.right + 30 : box.left + 10;
return [Math.min(x, box.right - 4), line.top + line.height / 2];
"""
TITLE_END = """
const r = document.querySelector('.editor-title').getBoundingClientRect();
return [r.right - 8, r.top + r.height / 2];
"""
TITLE_CARET = """
const t = document.querySelector('.editor-title');
return !!t && document.activeElement === t && t.selectionStart === t.value.length;
"""
ROW_NAME = """
const row = document.querySelector(`[data-node-id="${arguments[0]}"] .tree-node-name`);
if (!row) return null;
const r = row.getBoundingClientRect();
return [r.left + Math.min(r.width / 2, 20), r.top + r.height / 2];
"""
OPENED = """
const [id, title] = arguments;
const row = document.querySelector(`[data-node-id="${id}"]`);
const field = document.querySelector('.editor-title');
return !!row && row.classList.contains('is-selected') && !!field && field.value.startsWith(title)
  && !!document.querySelector('.editor-content .ProseMirror');
"""

# Holds the database as another program may: an exclusive transaction, until told to end it.
LOCK_HOLDER = """
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)
db.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
sys.stdin.readline()
db.execute("ROLLBACK")
"""


def misplaced(expected, stored, owners, runs=()):
    """How `stored` differs from `expected`: each run of keys lost, with where it was (and the
    label of the run of `runs`, (end, label) pairs, that it was typed in), and each run of keys
    it holds that were not typed there, with the field (of `owners`) they were."""
    parts = []
    matcher = difflib.SequenceMatcher(None, expected, stored, autojunk=False)
    for op, a0, a1, b0, b1 in matcher.get_opcodes():
        if op in ("delete", "replace"):
            run = next((f" ({label})" for end, label in runs if a0 < end), "")
            parts.append(f"lost {expected[a0:a1]!r} at {a0}{run}")
        if op in ("insert", "replace"):
            whose = sorted({owners.get(key, "nowhere") for key in stored[b0:b1]})
            parts.append(f"holds {stored[b0:b1]!r} at {b0}, typed into {' and '.join(whose)}")
    return "; ".join(parts)


def letters(alphabet, count, run):
    """`count` keys of `alphabet` in an order of their own for each `run` (always the same for
    it): no run repeats a pattern, so a comparison finds the keys lost where they were."""
    return "".join(random.Random(f"{alphabet} {run}").choices(alphabet, k=count))


def lost_in_run(before, text, stored):
    """What the stored body lacks (or holds besides) of `text`, typed after `before`."""
    if stored.startswith(before):
        stored = stored[len(before):]
        return f"{misplaced(text, stored, {})}; this run typed {text!r}, stored {stored!r}"
    return f"{misplaced(before + text, stored, {})}; stored {stored!r}"


def ended(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().split(") ")[1][0] == "Z"
    except (OSError, IndexError):
        return True


class RealInputTest(unittest.TestCase):
    def setUp(self):
        self.x = harness.XServer(1600, 1000)
        self.addCleanup(self.x.stop)
        self.home = harness.Home()
        self.addCleanup(self.home.remove)

    def start(self):
        """Starts the application under WebDriver, with the keyboard focus in its window."""
        self.session = harness.Session(self.x, self.home)
        self.addCleanup(self.session.close)
        self.window = harness.find_window(self.x.display)
        self.pid = harness.window_pid(self.x.display, self.window)
        self.addCleanup(self.end_app, self.pid)
        self.xdo("windowfocus", "--sync", self.window)

    def end_app(self, pid):
        if not ended(pid):
            os.kill(pid, signal.SIGKILL)

    def seed(self, titles):
        """Pages with empty bodies, one per title, shown in the tree."""
        pages = [self.session.call("create_page", {"title": title, "content": EMPTY_DOC})
                 for title in titles]
        self.session.reload(f"document.querySelectorAll('[data-node-id]').length >= {len(pages)}",
                            what="the reloaded page with its tree")
        return pages

    # ---- input, as the keyboard and the mouse send it ----

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def xdo(self, *args):
        harness.xdotool(self.x.display, *args)

    def screen(self, script, *args):
        """A point of the page (found by `script`) on the screen, once the page shows it."""
        point = harness.wait_for(lambda: self.js(script, *args), what="a point to click")
        rect = self.session.window_rect()
        return int(rect["x"] + point[0]), int(rect["y"] + point[1])

    def click_at(self, point):
        self.xdo("mousemove", *point, "click", 1)

    def type_then(self, text, gap_ms, action, delay=15):
        """Types `text` with real key events (xdotool's `delay`, see KILL_DELAY), and `gap_ms`
        after the last one (from when xdotool returns) does `action`, with no wait for the page
        in between."""
        self.xdo("type", "--delay", delay, text)
        time.sleep(gap_ms / 1000)
        action()

    def open_page(self, page):
        self.click_at(self.screen(ROW_NAME, page["id"]))
        self.wait_opened(page)

    def wait_opened(self, page):
        harness.wait_for(lambda: self.js(OPENED, page["id"], page["title"]),
                         what=f"page {page['title']} in the editor")

    def editor(self):
        return self.js(EDITOR_STATE) or {}

    def caret_at_body_end(self):
        self.click_at(self.screen(BODY_END))
        harness.wait_for(lambda: self.editor().get("focused") and self.editor().get("atEnd"),
                         what="the caret at the end of the body")

    def hold_database(self):
        """Holds the database as another program may, until the returned function is called."""
        holder = subprocess.Popen([sys.executable, "-c", LOCK_HOLDER, str(self.home.db_file)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

        def release():
            if holder.poll() is None:
                holder.stdin.write("\n")
                holder.stdin.flush()
                holder.wait(10)

        def end_holder():
            holder.kill()
            holder.wait(10)
            holder.stdin.close()
            holder.stdout.close()
        self.addCleanup(end_holder)
        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline().strip(), "locked")
        return release

    # ---- what the store holds ----

    def stored(self):
        """Every page's stored title and body text, by id."""
        rows = json.loads(harness.sqlite(
            self.home.db_file, "SELECT json_group_object(id, json_array(title, content)) "
                               "FROM pages") or "{}")
        return {id: (title, text_of(json.loads(content)) if content else "")
                for id, (title, content) in rows.items()}

    def wait_stored(self, expected, owners, what, runs=None):
        """Waits until the stored pages are `expected` ({id: (title, body)}); on the deadline
        fails naming, per field, the keys lost (with the run of the body, of `runs` by id, they
        were typed in) and the keys that came from elsewhere."""
        last = {}

        def settled():
            last.update(self.stored())
            return all(last.get(id) == fields for id, fields in expected.items())
        try:
            harness.wait_for(settled, timeout=SETTLE, what=what)
        except AssertionError:
            wrong = []
            for id, fields in expected.items():
                for name, want, got in zip(("title", "body"), fields, last.get(id, ("", ""))):
                    if want != got:
                        where = (runs or {}).get(id, ()) if name == "body" else ()
                        wrong.append(f"{owners[id]}'s {name}: "
                                     f"{misplaced(want, got, owners, where)}; "
                                     f"typed {want!r}, stored {got!r}")
            raise self.failureException(f"{what}:\n  " + "\n  ".join(wrong)) from None


class ClickingAwayTest(RealInputTest):
    """A click right after the last key: the keys typed before it stay where they were typed."""

    ALPHABETS = ("abcdefghi", "jklmnopqr", "stuvwxyz0", "123456789")
    # (the page typed into, ms from its last key to the click on the next entry's page).
    SWITCHES = [(0, 0), (1, 10), (2, 25), (3, 50), (0, 50), (2, 0), (1, 25), (3, 10)]

    def setUp(self):
        super().setUp()
        self.start()

    def test_switching_pages_keeps_each_pages_keys_in_it(self):
        pages = self.seed([f"P{n}" for n in range(1, len(self.ALPHABETS) + 1)])
        owners = {page["id"]: f"page {page['title']}" for page in pages}
        for page, alphabet in zip(pages, self.ALPHABETS):
            owners.update(dict.fromkeys(alphabet, f"page {page['title']}"))
        typed = {page["id"]: "" for page in pages}
        runs = {page["id"]: [] for page in pages}
        self.open_page(pages[self.SWITCHES[0][0]])
        for visit, (number, gap) in enumerate(self.SWITCHES):
            page = pages[number]
            following = pages[self.SWITCHES[(visit + 1) % len(self.SWITCHES)][0]]
            self.caret_at_body_end()
            text = letters(self.ALPHABETS[number], 14, visit)
            row = self.screen(ROW_NAME, following["id"])
            self.type_then(text, gap, lambda: self.click_at(row))
            typed[page["id"]] += text
            runs[page["id"]].append((len(typed[page["id"]]), f"visit {visit + 1}, then a click "
                                     f"{gap} ms later"))
            self.wait_opened(following)
        self.wait_stored({page["id"]: (page["title"], typed[page["id"]]) for page in pages},
                         owners, "each page stored with exactly the keys typed into it", runs)

    def test_clicking_from_the_title_into_the_body_keeps_the_titles_keys_in_the_title(self):
        cases = GAPS_MS * 2  # a key is late in about half the cases
        pages = self.seed([f"T{case}" for case in range(len(cases))])
        title_keys, body_keys = "abcdefghij", "klmnopqrst"
        owners = {**dict.fromkeys(title_keys, "the title"), **dict.fromkeys(body_keys, "the body")}
        for case, (page, gap) in enumerate(zip(pages, cases)):
            with self.subTest(page=page["title"], gap_ms=gap):
                owners[page["id"]] = f"page {page['title']} (clicked {gap} ms after the last key)"
                self.open_page(page)
                body = self.screen(BODY_END)
                self.click_at(self.screen(TITLE_END))
                harness.wait_for(lambda: self.js(TITLE_CARET), what="the caret at the title's end")
                title = letters(title_keys, 12, case)
                self.type_then(title, gap, lambda: self.click_at(body))
                harness.wait_for(lambda: self.editor().get("focused"), what="the focus in the body")
                text = letters(body_keys, 12, case)
                self.xdo("type", "--delay", 15, text)
                # Settled before the next page is opened: a click right after these keys is the
                # other test's case.
                self.wait_stored({page["id"]: (page["title"] + title, text)}, owners,
                                 "the title and the body stored with exactly their keys")


class LeavingTest(RealInputTest):
    """The window closed, or its process killed, right after the last key (or the last click);
    and a database held by another program while typing and closing."""

    def test_closing_right_after_the_last_key_keeps_every_key(self):
        self.start()
        page = self.seed(["Closing"])[0]
        expected = ""
        for case, gap in enumerate(GAPS_MS):
            with self.subTest(gap_ms=gap):
                if case:
                    self.start()
                self.open_page(page)
                self.caret_at_body_end()
                text = letters("abcdefghijklmnopqrstuvwxyz", 16, gap)
                self.type_then(text, gap, lambda: harness.close_window(self.x.display,
                                                                       self.window))
                try:
                    harness.wait_for(lambda: ended(self.pid), timeout=SETTLE,
                                     what="the process to end")
                except AssertionError:
                    dialogs = harness.shown_windows(self.x.display, "Not saved")
                    self.end_app(self.pid)
                    self.fail(f"closing {gap} ms after the last key left the window open "
                              f"({len(dialogs)} 'Not saved' dialog(s) shown)")
                finally:
                    self.session.close()
                before, expected = expected, expected + text
                stored = self.stored()[page["id"]][1]
                if stored != expected:
                    expected = stored  # go on from what is left
                    self.fail(f"closed {gap} ms after the last key: "
                              f"{lost_in_run(before, text, stored)}")

    def test_a_tree_node_opened_right_before_closing_is_stored(self):
        self.start()
        space = self.session.call("create_workspace", {"name": "Space"})
        self.session.call("create_page", {"title": "Inside", "content": EMPTY_DOC,
                                          "workspaceId": space["id"]})
        self.session.reload("document.querySelectorAll('[data-node-id]').length >= 1",
                            what="the reloaded page with its tree")
        # The tree writes its open nodes a moment after a burst of clicks; closing must not
        # wait for that moment, nor forget the last burst.
        expand = f'[data-node-id="{space["id"]}"] .tree-expand-btn'
        self.click_at(self.screen(CENTRE, expand, None))
        harness.close_window(self.x.display, self.window)
        harness.wait_for(lambda: ended(self.pid), timeout=SETTLE, what="the process to end")
        stored = harness.sqlite(self.home.db_file,
                                "SELECT value FROM settings WHERE key = 'expanded_nodes'")
        self.assertEqual(json.loads(stored or "null"), [space["id"]])

    def test_killing_the_process_right_after_a_key_loses_at_most_that_key(self):
        self.start()
        page = self.seed(["Killed"])[0]
        expected, logged = "", False
        for case, gap in enumerate(KILL_GAPS_MS):
            with self.subTest(gap_ms=gap):
                if case:
                    self.start()
                self.open_page(page)
                self.caret_at_body_end()
                received = ReceivedKeys(self.session, self.home, f"e2e.received.{case}")
                text = letters("abcdefghijklmnopqrstuvwxyz", 40, gap)
                self.type_then(text, gap, lambda: os.kill(self.pid, signal.SIGKILL),
                               delay=KILL_DELAY)
                harness.wait_for(lambda: ended(self.pid), what="the killed process to end")
                self.session.close()
                content = harness.sqlite(self.home.db_file,
                                         f"SELECT content FROM pages WHERE id = '{page['id']}'")
                try:
                    doc = json.loads(content)
                except ValueError:
                    self.fail(f"killed {gap} ms after the last key: the stored content is not "
                              f"JSON: {content!r}")
                self.assertEqual(doc.get("type"), "doc", f"not a document: {content!r}")
                stored, got = text_of(doc), received.text()
                before, expected = expected, stored  # go on from what is left
                self.assertTrue(text.startswith(got),
                                f"the page received {got!r} of the keys typed, {text!r}")
                logged = logged or bool(got)
                # Of the keys that the page received, only the one it was handling may be lost.
                if stored not in (before + got, before + got[:-1]):
                    self.fail(f"killed {gap} ms after the last key (30 ms a key; the page had "
                              f"received {len(got)} of the {len(text)} keys): "
                              f"{lost_in_run(before, got, stored)}")
        self.assertTrue(logged, "no key typed in any case is in the page's log of its keys")

    def test_a_database_held_by_another_program_neither_freezes_nor_loses_the_text(self):
        self.start()
        page = self.seed(["Locked"])[0]
        self.open_page(page)
        self.caret_at_body_end()
        release = self.hold_database()

        text = "wxyz"
        self.xdo("type", "--delay", 15, text)
        typed_at = time.monotonic()

        def shown():
            try:
                return text in text_of(self.editor().get("doc", {}))
            except OSError:
                return False  # an answer that took longer than WebDriver's own timeout
        with self.subTest(check="the window answers while the database is held"):
            harness.wait_for(shown, timeout=40, what="the typed keys in the editor")
            took = time.monotonic() - typed_at
            # Each key's save waits up to 5 s for the database; a window that waits with it
            # shows the keys only after several of those.
            self.assertLess(took, 3.0, f"the window took {took:.1f} s to show {len(text)} keys "
                                       "typed while the database was held")

        harness.close_window(self.x.display, self.window)
        harness.wait_for(lambda: harness.shown_windows(self.x.display, "Not saved")
                         or ended(self.pid), timeout=40, what="a question or the window to go")
        dialogs = harness.shown_windows(self.x.display, "Not saved")
        if not dialogs:
            release()
            self.fail(f"the window closed without asking while {text!r} was not stored; stored "
                      f"body: {self.stored()[page['id']][1]!r}")
        self.xdo("windowfocus", "--sync", dialogs[0])
        self.xdo("key", "Escape")
        harness.wait_for(lambda: not harness.shown_windows(self.x.display, "Not saved"),
                         what="the dialog to go")
        self.assertEqual(harness.shown_windows(self.x.display, "QuillMarsh"), [self.window],
                         "the window went although the question was cancelled")

        release()  # and touch nothing: the window must send the failed save again by itself
        last = {}

        def stored():
            last["body"] = self.stored()[page["id"]][1]
            return last["body"] == text
        try:
            harness.wait_for(stored, timeout=15, what="the text stored")
        except AssertionError:
            raise self.failureException(
                f"15 s after the database was free, the stored body is {last['body']!r}, not "
                f"{text!r}: nothing sent the failed save again") from None


if __name__ == "__main__":
    unittest.main(verbosity=2)
