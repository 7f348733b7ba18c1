"""A double- or triple-click, or a menu's item, given right after fast typing does what it does
without it: in the real window, keys typed with real X input (10 ms a key) are followed at once
by a double-click on a word of another line or a triple-click on it (the word or the line is
chosen, and the key typed next replaces it), a double-click on a tree row's name or on a to-do's
title (its edit opens and takes the keys typed next), or the editor's own context menu and its
Select All (the key typed next replaces the whole body). The page meets as many presses as were
given, each with its count, and one double-click.

WebDriver only reads the page's state and finds points on the screen; all input is X input."""
import json
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402
import xtest  # noqa: E402
from test_input_methods import ROW_NAME, PageByXInput  # noqa: E402
from test_real_input import SETTLE  # noqa: E402
from test_typing import CENTRE  # noqa: E402

KEY_MS = 10
BODY = {"type": "doc", "content": [
    {"type": "paragraph", "content": [{"type": "text", "text": "alpha beta gamma"}]},
    {"type": "paragraph", "content": [{"type": "text", "text": "delta epsilon"}]}]}

# The middle of `arguments[0]` in the body's first line.
WORD = """
const line = document.querySelector('.editor-content .ProseMirror').firstElementChild;
const text = line.firstChild;
const at = text.data.indexOf(arguments[0]);
const range = document.createRange();
range.setStart(text, at);
range.setEnd(text, at + arguments[0].length);
const r = range.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];
"""
# The presses the page met (each with its count) and its double-clicks, from now on.
RECORD_CLICKS = """
window.__clicks = { presses: [], doubles: 0 };
if (!window.__clicksRecorded) {
  window.__clicksRecorded = true;
  window.addEventListener('mousedown', (e) => window.__clicks.presses.push(e.detail), true);
  window.addEventListener('dblclick', () => window.__clicks.doubles++, true);
}
"""
# Where "Select All" is in WebKitGTK's context menu of an editable text, from the menu's top
# left corner, under GTK 3's own theme: below Cut, Copy, Paste, Paste As Plain Text, Delete and a
# separator.
SELECT_ALL_IN_MENU = (60, 142)


class MultiClickTest(PageByXInput, harness.SharedWindowTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.input = xtest.XTest(cls.x.display)
        cls.window = harness.find_window(cls.x.display)
        harness.xdotool(cls.x.display, "windowfocus", "--sync", cls.window)

    @classmethod
    def tearDownClass(cls):
        cls.input.close()
        super().tearDownClass()

    def wait_js(self, script, what, *args):
        harness.wait_for(lambda: self.js(f"return {script}", *args), timeout=SETTLE, what=what)

    def new_page(self, title):
        page = self.session.call("create_page", {"title": title, "content": json.dumps(BODY)})
        self.reload()
        self.js(RECORD_CLICKS)
        return page

    def assert_clicks(self, presses):
        harness.wait_for_value(lambda: self.js("return window.__clicks"),
                               {"presses": presses, "doubles": 1}, timeout=SETTLE,
                               what="the presses and the double-click the page met")

    def test_a_double_or_triple_click_right_after_typing_chooses_the_word_or_the_line(self):
        for clicks, first_line in ((2, "alpha Q gamma"), (3, "Q")):
            with self.subTest(clicks=clicks):
                page = self.new_page(f"Clicked {clicks} times")
                self.open_at_body_end(page)
                word = self.screen(WORD, "beta")
                self.js(RECORD_CLICKS)
                self.input.type("xyz", KEY_MS)
                self.input.click(word, times=clicks)
                self.input.type("Q", KEY_MS)
                harness.wait_for_value(lambda: self.stored(page),
                                       (page["title"], first_line + "\ndelta epsilonxyz"),
                                       timeout=SETTLE, what="the body as typed")
                self.assert_clicks(list(range(1, clicks + 1)))

    def test_a_double_click_right_after_typing_opens_the_edit_it_was_given_on(self):
        page = self.new_page("Typed into")
        other = self.session.call("create_page", {"title": "Renamed soon"})
        todo = self.session.call("create_todo", {"title": "walk"})
        self.reload()
        with self.subTest("a tree row's name"):
            self.open_at_body_end(page)
            row = self.screen(ROW_NAME, other["id"])
            self.js(RECORD_CLICKS)
            self.input.type("xyz", KEY_MS)
            self.input.click(row, times=2)
            self.wait_js("document.activeElement?.classList.contains('tree-node-edit-input')",
                         "the rename field")
            self.input.type("Renamed\n", KEY_MS)
            harness.wait_for_value(lambda: self.stored(other), ("Renamed", ""),
                                   timeout=SETTLE, what="the page renamed")
            self.assertEqual(self.stored(page),
                             (page["title"], "alpha beta gamma\ndelta epsilonxyz"))
            self.assert_clicks([1, 2])
        with self.subTest("a to-do's title"):
            self.input.click(self.screen(CENTRE, ".sidebar-menu-btn", None))
            self.input.click(self.screen(CENTRE, ".todo-new-input", None))
            title = self.screen(CENTRE, ".todo-item-title", "walk")
            self.js(RECORD_CLICKS)
            self.input.type("abc", KEY_MS)
            self.input.click(title, times=2)
            self.wait_js("document.activeElement?.classList.contains('todo-edit-input')",
                         "the to-do's title field")
            self.input.type("run\n", KEY_MS)
            harness.wait_for_value(
                lambda: harness.sqlite(self.home.db_file,
                                       f"SELECT title FROM todos WHERE id = '{todo['id']}'"),
                "run", timeout=SETTLE, what="the to-do's new title")
            self.assertEqual(self.js("return document.querySelector('.todo-new-input').value"),
                             "abc")
            self.assert_clicks([1, 2])

    def test_select_all_of_the_context_menu_right_after_typing_chooses_the_whole_body(self):
        page = self.new_page("Chosen whole")
        self.open_at_body_end(page)
        before = set(mapped_windows(self.x.display))
        point = self.screen(WORD, "alpha")
        self.input.type("xyz", KEY_MS)
        self.input.click(point, button=3)
        menu = harness.wait_for(lambda: [w for w in mapped_windows(self.x.display)
                                         if w not in before], what="the context menu")
        left, top = window_origin(self.x.display, menu[0])
        self.input.click((left + SELECT_ALL_IN_MENU[0], top + SELECT_ALL_IN_MENU[1]))
        self.input.type("Q", KEY_MS)
        harness.wait_for_value(lambda: self.stored(page), (page["title"], "Q"),
                               timeout=SETTLE, what="the whole body replaced")


def mapped_windows(display):
    """The ids of the root window's children that are shown now."""
    tree = subprocess.run(["xwininfo", "-display", display, "-root", "-children"],
                          capture_output=True, text=True, check=True).stdout
    ids = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
    return [id for id in ids if "IsViewable" in window_info(display, id)]


def window_info(display, window):
    return subprocess.run(["xwininfo", "-display", display, "-id", str(window)],
                          capture_output=True, text=True).stdout


def window_origin(display, window):
    info = dict(line.strip().split(":", 1) for line in window_info(display, window).splitlines()
                if line.strip().startswith("Absolute upper-left"))
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]))


if __name__ == "__main__":
    unittest.main()
