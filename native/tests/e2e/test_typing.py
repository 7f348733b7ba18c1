"""Nothing typed is ever lost: in the real window, typing into an open page is interleaved with
every action the window offers around it (the sidebar, its tree and resizer, the dialogs, the
to-do view, the editor's own controls, the window's size), and after each action the editor
and the page's stored row must still hold every fragment typed so far, in order; after all of
them, and after a restart on the same data folder, too.

Each action is a small function in `ACTIONS` (typing_actions.py); each is followed by a
fragment of its own ("a07 " after the seventh), typed with real key presses at the end of the
page, so a failure names the action after which text went missing. After a loss the test goes on from what is left, so one
run reports every action that loses text."""
import itertools
import json
import os
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402
from typing_actions import ACTIONS  # noqa: E402

# How long the editor or the stored row may take to show what was typed: a loss waits it out.
SETTLE = 12.0

EDITOR_STATE = """
const dom = document.querySelector('.editor-content .ProseMirror');
const editor = dom && dom.editor;
if (!editor || editor.isDestroyed) return null;
const selection = editor.state.selection;
const end = selection.constructor.atEnd(editor.state.doc);
const title = document.querySelector('.editor-title');
return { doc: editor.getJSON(), title: title ? title.value : null,
         focused: document.activeElement === dom,
         atEnd: selection.empty && selection.head === end.head };
"""

# The centre of the first element that matches the selector (and, when given, whose text is
# the given text), scrolled into view first; null while there is none.
CENTRE = """
const [selector, text] = arguments;
const element = [...document.querySelectorAll(selector)]
  .find((e) => text === null || e.textContent.trim() === text);
if (!element) return null;
element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
const r = element.getBoundingClientRect();
if (r.width === 0 || r.height === 0) return null;
return [r.left + r.width / 2, r.top + r.height / 2];
"""


def text_of(node):
    """The text of a stored or shown document: a text block's characters joined, blocks one a
    line."""
    children = node.get("content", [])
    if node.get("type") == "text":
        return node.get("text", "")
    if any(child.get("type") == "text" for child in children):
        return "".join(text_of(child) for child in children)
    return "\n".join(text_of(child) for child in children)


def kept(tokens, text):
    """The tokens that `text` holds in their order: each found after the one before it."""
    found, at = [], 0
    for token in tokens:
        index = text.find(token, at)
        if index >= 0:
            found.append(token)
            at = index + len(token)
    return found


class TypingTest(unittest.TestCase):
    def setUp(self):
        self.x = harness.XServer(1600, 1000)
        self.addCleanup(self.x.stop)
        self.home = harness.Home()
        self.addCleanup(self.home.remove)
        self.session = self.start_app()
        s = self.session
        self.home_space = s.call("create_workspace", {"name": "Home"})
        self.other_space = s.call("create_workspace", {"name": "Other space"})
        self.title = "Typing page"
        start = {"type": "doc", "content": [
            {"type": "paragraph", "content": [{"type": "text", "text": "start "}]}]}
        self.page = s.call("create_page", {"title": self.title, "content": json.dumps(start),
                                           "workspaceId": self.home_space["id"]})
        self.second = s.call("create_page", {"title": "Second page",
                                             "workspaceId": self.home_space["id"]})
        self.spare = s.call("create_page", {"title": "Spare page"})
        self.doomed = s.call("create_page", {"title": "Doomed page"})
        self.reload()
        self.click_tree_label(self.home_space["id"], expand=True)
        self.open_page()

    def start_app(self):
        session = harness.Session(self.x, self.home)
        self.addCleanup(session.close)
        self.window = harness.find_window(self.x.display)
        harness.xdotool(self.x.display, "windowfocus", "--sync", self.window)
        return session

    def reload(self):
        self.session.reload("document.querySelectorAll('[data-node-id]').length >= 4",
                            what="the reloaded page with its tree")

    # ---- the window's input, as the user gives it ----

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def wait_js(self, expression, what, *args):
        return harness.wait_for(lambda: self.js("return " + expression, *args), what=what)

    def screen_point(self, selector, text=None):
        """Where on the screen the element's centre is, once it is shown."""
        centre = harness.wait_for(lambda: self.js(CENTRE, selector, text),
                                  what=f"{selector} {text or ''}")
        rect = self.session.window_rect()
        return int(rect["x"] + centre[0]), int(rect["y"] + centre[1])

    def xdo(self, *args):
        harness.xdotool(self.x.display, *args)

    def click(self, selector, text=None, clicks=1):
        x, y = self.screen_point(selector, text)
        self.xdo("mousemove", x, y, "click", "--repeat", clicks, "--delay", 80, 1)

    def keys(self, *keys):
        self.xdo("key", *keys)

    def type(self, text):
        self.xdo("type", "--delay", 15, text)

    def row(self, node_id):
        return f'[data-node-id="{node_id}"]'

    def click_tree_label(self, node_id, expand=False):
        if expand:
            self.click(self.row(node_id) + " .tree-expand-btn")
        else:
            self.click(self.row(node_id) + " .tree-node-name")

    def hover_row_action(self, node_id, action):
        """Clicks one of a row's hover actions: they are shown only under the pointer."""
        row = self.row(node_id)
        x, y = self.screen_point(row)
        offsets = itertools.cycle((0, 1))

        def shown():
            if self.js("const a = document.querySelector(arguments[0]);"
                       "return !!a && getComputedStyle(a).display !== 'none'",
                       row + " .tree-node-actions"):
                return True
            self.xdo("mousemove", x, y + next(offsets))
            return False
        harness.wait_for(shown, what="the row's actions under the pointer")
        self.click(f'{row} .tree-action-btn[title="{action}"]')

    def drag_row(self, source_id, target_id):
        """Drags a tree row onto another, with the pointer as the user moves it."""
        start = self.screen_point(self.row(source_id) + " .tree-node-name")
        end = self.screen_point(self.row(target_id) + " .tree-node-name")
        harness.drag_to_row(self.session, self.x.display, start, end, target_id)

    # ---- what the page and the store hold ----

    def editor(self):
        return self.js(EDITOR_STATE)

    def editor_text(self):
        state = self.editor()
        return None if state is None else text_of(state["doc"])

    def stored(self, sql):
        return harness.sqlite(self.home.db_file, sql)

    def stored_page(self):
        row = self.stored(f"SELECT json_object('title', title, 'content', content) FROM pages "
                          f"WHERE id = '{self.page['id']}'")
        return json.loads(row) if row else None

    def stored_text(self):
        row = self.stored_page()
        if row is None or not row["content"]:
            return None
        return text_of(json.loads(row["content"]))

    def wait_db(self, sql, expected, what):
        harness.wait_for_value(lambda: self.stored(sql), expected, what=what)

    def notice(self):
        return self.js("const n = document.querySelector('.save-notice');"
                       "return n ? n.textContent : ''")

    def open_page(self):
        """Opens the typing page from the tree and waits for its editor."""
        self.click_tree_label(self.page["id"])
        harness.wait_for(lambda: (self.editor() or {}).get("title") == self.title,
                         what="the typing page in the editor")

    def focus_editor_end(self):
        """Puts the caret at the end of the page: a click into the body, then Ctrl+End."""
        body = self.js("const r = document.querySelector('.editor-content .ProseMirror')"
                       ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + 12]")
        window = self.session.window_rect()
        self.xdo("mousemove", int(window["x"] + body[0]), int(window["y"] + body[1]), "click", 1)
        harness.wait_for(lambda: (self.editor() or {}).get("focused"),
                         what="the keyboard focus in the editor")
        self.keys("ctrl+End")
        harness.wait_for(lambda: (self.editor() or {}).get("atEnd"), what="the caret at the end")

    # ---- the check after each action ----

    def check_kept(self, after):
        """Waits for the editor, then the stored row, to hold every expected fragment in order.
        On a loss, fails naming `after` and goes on expecting what the editor still holds."""
        expected = list(self.expected)
        last = {}

        def holds(read, key):
            def condition():
                last[key] = read() or ""
                return kept(expected, last[key]) == expected
            return condition
        try:
            harness.wait_for(holds(self.editor_text, "editor"), timeout=SETTLE)
        except AssertionError:
            left = kept(expected, last["editor"])
            self.expected = left
            raise self.failureException(
                f"after {after}: the editor lost {sorted(set(expected) - set(left))}; it shows "
                f"{last['editor']!r}; stored: {self.stored_text()!r}") from None
        try:
            harness.wait_for(holds(self.stored_text, "stored"), timeout=SETTLE)
        except AssertionError:
            lacking = sorted(set(expected) - set(kept(expected, last["stored"])))
            raise self.failureException(
                f"after {after}: the stored row lacks {lacking}; stored: {last['stored']!r}; "
                f"the window says {self.notice()!r}") from None

    def type_fragment(self, token):
        self.focus_editor_end()
        self.type(token + " ")
        self.expected.append(token)

    def test_every_fragment_survives_every_action_and_a_restart(self):
        self.expected = []
        self.type_fragment("a00")
        self.check_kept("opening the page")
        for number, (name, action) in enumerate(ACTIONS, start=1):
            with self.subTest(action=name):
                action(self)
                self.type_fragment(f"a{number:02d}")
                self.check_kept(name)

        shown = self.editor()
        with self.subTest(check="the stored row is the page as shown, title and all"):
            self.assertEqual(shown["title"], self.title)

            def stored_as_shown():
                row = self.stored_page()
                return row and {"title": row["title"], "doc": json.loads(row["content"])}
            harness.wait_for_value(stored_as_shown, {"title": self.title, "doc": shown["doc"]},
                                   what="the stored row to be the page as shown")

        with self.subTest(check="a new start on the same data folder shows the page as it was"):
            pid = int(subprocess.run(["xdotool", "getwindowpid", str(self.window)],
                                     env={**os.environ, "DISPLAY": self.x.display}, check=True,
                                     capture_output=True, text=True).stdout)
            self.session.close()
            harness.wait_for(lambda: not pathlib.Path(f"/proc/{pid}").exists(),
                             what="the first process to end")
            self.session = self.start_app()
            harness.wait_for(lambda: (self.editor() or {}).get("title") == self.title,
                             what="the page restored after the restart")
            text = self.editor_text()
            self.assertEqual(kept(self.expected, text), self.expected,
                             f"after the restart the page shows {text!r}")
            self.assertEqual(text, text_of(shown["doc"]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
