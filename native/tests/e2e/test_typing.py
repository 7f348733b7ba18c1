"""Nothing typed is ever lost: in the real window, typing into an open page is interleaved with
every action the window offers around it (the sidebar, its tree and resizer, the dialogs, the
to-do view, the editor's own controls, the window's size), and after each action the editor
and the page's stored row must still hold every fragment typed so far, in order; after all of
them, and after a restart on the same data folder, too.

Each action is a small function in `ACTIONS`; each is followed by a fragment of its own ("a07 "
after the seventh), typed with real key presses at the end of the page, so a failure names the
action after which text went missing. After a loss the test goes on from what is left, so one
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


# ---- the actions, in the order they run ----

def resizer_point(t):
    """A point of the resizer beside the sidebar's header: WebKit takes a press on the resizer
    beside a tree row, once the pointer moves, for the start of a drag of that row."""
    x, _ = t.screen_point(".resizer")
    _, y = t.screen_point(".sidebar-header")
    return x, y


def resizer_press(t):
    t.xdo("mousemove", *resizer_point(t), "click", 1)
    t.wait_js("document.body.style.cursor === ''", "the resizer released")


def sidebar_width(t):
    return t.js("return document.querySelector('.sidebar-container').offsetWidth")


def resizer_drag(t):
    before = sidebar_width(t)
    x, y = resizer_point(t)
    t.xdo("mousemove", x, y, "mousedown", 1)
    try:
        for dx in (20, 40, 60, 80):
            t.xdo("mousemove", x + dx, y)
        harness.wait_for(lambda: sidebar_width(t) >= before + 70, what="the sidebar to widen")
    finally:
        t.xdo("mouseup", 1)
    t.wait_js("document.body.style.cursor === ''", "the resizer released")


def open_settings(t):
    t.click(".sidebar-settings-btn")
    t.wait_js("!!document.querySelector('.settings-modal')", "the settings dialog")


def settings_closed(t):
    t.wait_js("!document.querySelector('.settings-modal')", "the settings dialog to close")


def settings_open_close(t):
    open_settings(t)
    t.click(".settings-close-btn")
    settings_closed(t)


def theme(label):
    value = label.lower()

    def choose(t):
        open_settings(t)
        t.click(".theme-btn", label)
        t.wait_js("document.querySelector('.theme-btn.active').textContent === arguments[0]",
                  f"{label} marked", label)
        t.wait_db("SELECT value FROM settings WHERE key = 'theme'", value, f"theme {value} stored")
        t.keys("Escape")
        settings_closed(t)
    choose.__name__ = f"theme_{value}"
    return choose


def backup(t):
    folder = t.home.root / "backups"
    open_settings(t)
    t.click(".backup-dir-input")
    t.keys("ctrl+a")
    t.type(str(folder))
    t.click(".backup-select-btn")
    t.wait_js("(document.querySelector('.backup-message') || {}).textContent === "
              "'Backup directory saved'", "the path saved")
    t.click(".backup-btn")
    t.wait_js("(document.querySelector('.backup-message.success') || {}).textContent"
              "?.startsWith('Backup completed successfully at ')", "the backup to finish")
    assert any(folder.iterdir()), "no backup folder made"
    t.click(".settings-close-btn")
    settings_closed(t)


def search_shortcut(t):
    t.keys("ctrl+k")
    t.wait_js("document.activeElement === document.querySelector('.search-input')",
              "the search dialog")
    t.keys("Escape")
    t.wait_js("!document.querySelector('.search-modal')", "the search dialog to close")


def search_query(t):
    t.click(".sidebar-search-btn")
    t.wait_js("document.activeElement === document.querySelector('.search-input')",
              "the search dialog")
    t.type("Second")
    t.wait_js("[...document.querySelectorAll('.search-result-title')]"
              ".some((e) => e.textContent === 'Second page')", "the search result")
    t.click(".search-close-btn")
    t.wait_js("!document.querySelector('.search-modal')", "the search dialog to close")


def search_choose_open_page(t):
    t.keys("ctrl+k")
    t.wait_js("document.activeElement === document.querySelector('.search-input')",
              "the search dialog")
    t.type(t.title.split()[0])
    t.click(".search-result-title", t.title)
    t.wait_js("!document.querySelector('.search-modal')", "the search dialog to close")


def todo_view_and_back(t):
    t.click(".sidebar-menu-btn")
    t.wait_js("!!document.querySelector('.todo-container')", "the to-do view")
    t.click(".todo-new-input")
    t.type("buy milk")
    t.keys("Return")
    t.wait_db("SELECT count(*) FROM todos WHERE title = 'buy milk'", "1", "the to-do stored")
    t.open_page()


def other_page_and_back(t):
    t.click_tree_label(t.second["id"])
    harness.wait_for(lambda: (t.editor() or {}).get("title") == "Second page",
                     what="the second page")
    t.open_page()


def rename_field_focused(t):
    t.wait_js("document.activeElement === document.querySelector('.tree-node-edit-input')",
              "the rename field")


def create_page(t):
    t.click(".sidebar-action-btn", "+ New Page")
    rename_field_focused(t)
    t.type("Made page")
    t.keys("Return")
    t.wait_db("SELECT count(*) FROM pages WHERE title = 'Made page'", "1", "the new page")
    t.open_page()


def create_workspace(t):
    t.click(".sidebar-action-btn", "+ New Workspace")
    rename_field_focused(t)
    t.type("Made space")
    t.keys("Return")
    t.wait_db("SELECT count(*) FROM workspaces WHERE name = 'Made space'", "1",
              "the new workspace")


def rename_workspace(t):
    t.click(t.row(t.other_space["id"]) + " .tree-node-name", clicks=2)
    rename_field_focused(t)
    t.type("Renamed space")
    t.keys("Return")
    t.wait_db(f"SELECT name FROM workspaces WHERE id = '{t.other_space['id']}'",
              "Renamed space", "the workspace renamed")


def rename_other_page_and_back(t):
    # The double-click's first click opens the page, as any click on its name does.
    t.click(t.row(t.spare["id"]) + " .tree-node-name", clicks=2)
    rename_field_focused(t)
    t.type("Renamed spare")
    t.keys("Return")
    t.wait_db(f"SELECT title FROM pages WHERE id = '{t.spare['id']}'", "Renamed spare",
              "the other page renamed")
    t.open_page()


def rename_open_page(t):
    t.click(t.row(t.page["id"]) + " .tree-node-name", clicks=2)
    rename_field_focused(t)
    t.title = "Renamed typing page"
    t.type(t.title)
    t.keys("Return")
    harness.wait_for(lambda: (t.editor() or {}).get("title") == t.title,
                     what="the new title in the editor")
    t.wait_db(f"SELECT title FROM pages WHERE id = '{t.page['id']}'", t.title,
              "the open page renamed")


def edit_title(t):
    t.click(".editor-title")
    t.keys("End")
    t.type(" edited")
    t.title += " edited"
    t.wait_db(f"SELECT title FROM pages WHERE id = '{t.page['id']}'", t.title,
              "the edited title")


def collapse_workspace(t):
    t.click_tree_label(t.home_space["id"], expand=True)
    t.wait_js("!document.querySelector(arguments[0])", "the workspace collapsed",
              t.row(t.page["id"]))


def expand_workspace(t):
    t.click_tree_label(t.home_space["id"], expand=True)
    t.wait_js("!!document.querySelector(arguments[0])", "the workspace expanded",
              t.row(t.page["id"]))


def move_other_page(t):
    t.drag_row(t.spare["id"], t.other_space["id"])
    t.wait_db(f"SELECT workspace_id FROM pages WHERE id = '{t.spare['id']}'",
              t.other_space["id"], "the other page moved")


def move_open_page(t):
    t.drag_row(t.page["id"], t.other_space["id"])
    t.wait_db(f"SELECT workspace_id FROM pages WHERE id = '{t.page['id']}'",
              t.other_space["id"], "the open page moved")


def delete_other_page(t):
    t.hover_row_action(t.doomed["id"], "Delete")
    t.click(".confirm-btn.delete")
    t.wait_db(f"SELECT count(*) FROM pages WHERE id = '{t.doomed['id']}'", "0",
              "the other page deleted")


def width_toggle(wide):
    def toggle(t):
        t.click(".width-toggle-button")
        t.wait_js("document.querySelector('.editor-container-inner').classList.contains('wide')"
                  " === arguments[0]", "the width switched", wide)
    toggle.__name__ = "width_wide" if wide else "width_narrow"
    return toggle


def window_size(width, height):
    def resize(t):
        t.xdo("windowsize", "--sync", t.window, width, height)
        t.wait_js("window.innerWidth === arguments[0] && window.innerHeight === arguments[1]",
                  "the window's new size", width, height)
    resize.__name__ = f"window_{width}x{height}"
    return resize


def toolbar_bold(t):
    t.focus_editor_end()
    t.keys("ctrl+a")
    t.click('.toolbar-button[title="Bold (Ctrl+B)"]')
    t.wait_js("JSON.stringify(document.querySelector('.editor-content .ProseMirror').editor"
              ".getJSON()).includes('\"bold\"')", "the page in bold")


def slash_menu(t):
    t.focus_editor_end()
    t.type("/qu")
    t.wait_js("(document.querySelector('.slash-command-item.is-selected "
              ".slash-command-title') || {}).textContent === 'Quote'", "the slash menu")
    t.keys("Return")
    t.wait_js("!!document.querySelector('.editor-content .ProseMirror blockquote')",
              "the quote")


def delete_open_page_workspace(t):
    t.hover_row_action(t.other_space["id"], "Delete")
    t.click(".confirm-btn.delete")
    t.wait_db(f"SELECT count(*) FROM workspaces WHERE id = '{t.other_space['id']}'", "0",
              "the workspace deleted")


ACTIONS = [(action.__name__, action) for action in [
    resizer_press,
    resizer_drag,
    settings_open_close,
    theme("Dark"),
    theme("Light"),
    theme("System"),
    backup,
    search_shortcut,
    search_query,
    search_choose_open_page,
    todo_view_and_back,
    other_page_and_back,
    create_page,
    create_workspace,
    rename_workspace,
    rename_other_page_and_back,
    rename_open_page,
    edit_title,
    collapse_workspace,
    expand_workspace,
    move_other_page,
    move_open_page,
    delete_other_page,
    width_toggle(True),
    width_toggle(False),
    window_size(900, 650),
    window_size(1200, 800),
    toolbar_bold,
    slash_menu,
    delete_open_page_workspace,
]]


if __name__ == "__main__":
    unittest.main(verbosity=2)
