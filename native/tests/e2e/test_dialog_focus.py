"""Keys typed after a dialog closes go on where they were typed before it opened: in the real
window, text typed into the page's body with real X key events (15 ms a key), then Ctrl+K, then
Escape or Ctrl+K again, then more text, must all be stored in the body, in order. Each round is
typed once with a wait for the dialog to show before it is closed, and once as one burst, each
key right after the one before. The same holds for the dialogs opened and closed with the mouse
(settings, the toolbar's link prompt, the delete question), whose buttons take no focus.

WebDriver only reads the page's state and finds points on the screen; all input is X input."""
import difflib
import json
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402
from test_typing import CENTRE, EDITOR_STATE, text_of  # noqa: E402

# How long the stored body may take to show what was typed: a loss waits it out.
SETTLE = 12.0
EMPTY_DOC = json.dumps({"type": "doc", "content": [{"type": "paragraph"}]})
SEARCH_FOCUSED = "return document.activeElement?.classList.contains('search-input') ?? false"
SEARCH_SHOWN = "return !!document.querySelector('.search-modal')"
# Whether the element that the selector finds is shown, and whether it holds the focus.
SHOWN = "return !!document.querySelector(arguments[0])"
HOLDS_FOCUS = "return !!document.querySelector(arguments[0])?.contains(document.activeElement)"
# (the key that closes the dialog, whether the round waits for the dialog before closing it).
ROUNDS = [("Escape", True), ("ctrl+k", True), ("Escape", False), ("ctrl+k", False)]


def lost(expected, stored):
    """What `stored` lacks of `expected`, or holds besides it, run by run."""
    parts = []
    matcher = difflib.SequenceMatcher(None, expected, stored, autojunk=False)
    for op, a0, a1, b0, b1 in matcher.get_opcodes():
        if op in ("delete", "replace"):
            parts.append(f"lost {expected[a0:a1]!r} at {a0}")
        if op in ("insert", "replace"):
            parts.append(f"holds {stored[b0:b1]!r} at {b0}, not typed there")
    return "; ".join(parts)


class SearchFocusTest(unittest.TestCase):
    def setUp(self):
        self.x = harness.XServer(1600, 1000)
        self.addCleanup(self.x.stop)
        self.home = harness.Home()
        self.addCleanup(self.home.remove)
        self.session = harness.Session(self.x, self.home)
        self.addCleanup(self.session.close)
        self.window = harness.find_window(self.x.display)
        self.xdo("windowfocus", "--sync", self.window)

    def xdo(self, *args):
        harness.xdotool(self.x.display, *args)

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def point(self, selector, text=None):
        """The centre of `selector` (with `text`) on the screen, once the page shows it."""
        point = harness.wait_for(lambda: self.js(CENTRE, selector, text),
                                 what=f"{selector} on screen")
        rect = self.session.window_rect()
        return int(rect["x"] + point[0]), int(rect["y"] + point[1])

    def click(self, selector, text=None):
        self.xdo("mousemove", *self.point(selector, text), "click", 1)

    def open_page(self):
        """A page with an empty body, open in the editor with the focus in its body."""
        page = self.session.call("create_page", {"title": "Notes", "content": EMPTY_DOC})
        self.session.call("create_page", {"title": "Other", "content": EMPTY_DOC})
        self.session.call("set_setting", {"key": "last_selected_page", "value": page["id"]})
        self.session.reload("!!document.querySelector('.editor-content .ProseMirror')",
                            what="the page in the editor")
        self.click(".editor-content .ProseMirror")
        harness.wait_for(lambda: (self.js(EDITOR_STATE) or {}).get("focused"),
                         what="the focus in the body")
        return page

    def wait_body(self, page_id, expected, what):
        """Waits until the stored body is `expected`; fails naming what it lost or gained."""
        last = {}

        def stored():
            last["body"] = self.body(page_id)
            return last["body"] == expected
        try:
            harness.wait_for(stored, timeout=SETTLE, what="the body stored")
        except AssertionError:
            self.fail(f"{what}: {lost(expected, last['body'])}; stored {last['body']!r}")

    def body(self, page_id):
        content = harness.sqlite(self.home.db_file,
                                 f"SELECT content FROM pages WHERE id = '{page_id}'")
        return text_of(json.loads(content)) if content else ""

    def test_keys_after_search_closes_by_its_keys_land_in_the_body(self):
        page = self.open_page()
        expected = ""
        for round_number, (close, waits) in enumerate(ROUNDS):
            with self.subTest(close=close, waits_for_the_dialog=waits):
                # Letters of its own for each round, so that a loss names the round.
                before = "abcdefgh"[round_number] * 3 + "pre"
                after = "post" + "stuvwxyz"[round_number] * 3
                self.xdo("type", "--delay", 15, before)
                self.xdo("key", "--delay", 15, "ctrl+k")
                if waits:
                    harness.wait_for(lambda: self.js(SEARCH_FOCUSED), what="the search field")
                self.xdo("key", "--delay", 15, close)
                self.xdo("type", "--delay", 15, after)
                expected += before + after
                try:
                    self.wait_body(page["id"], expected, f"search closed by {close}")
                finally:
                    expected = self.body(page["id"])  # go on from what is left
                    harness.wait_for(lambda: not self.js(SEARCH_SHOWN),
                                     what="the search dialog closed")

    def test_keys_after_dialogs_opened_and_closed_with_the_mouse_land_in_the_body(self):
        page = self.open_page()

        def delete_other():
            # Over its row (without a click, which would open it), so that its buttons show.
            self.xdo("mousemove", *self.point(".tree-node-name", "Other"))
            self.click(".tree-node-content:hover .tree-action-btn.delete")
        cases = [
            ("settings", lambda: self.click(".sidebar-settings-btn"), ".settings-modal",
             lambda: self.xdo("key", "Escape")),
            ("the link prompt", lambda: self.click('.editor-toolbar button[title="Link"]'),
             ".modal-dialog", lambda: self.click(".modal-btn.cancel")),
            ("the delete question", delete_other, ".confirm-dialog",
             lambda: self.click(".confirm-btn.cancel")),
        ]
        expected = ""
        for number, (name, open_it, shown, close) in enumerate(cases):
            with self.subTest(dialog=name):
                before, after = "jkl"[number] * 3, "xyz"[number] * 3
                self.xdo("type", "--delay", 15, before)
                open_it()
                harness.wait_for(lambda: self.js(HOLDS_FOCUS, shown), what=f"{name} with the focus")
                close()
                harness.wait_for(lambda: not self.js(SHOWN, shown), what=f"{name} closed")
                self.xdo("type", "--delay", 15, after)
                expected += before + after
                try:
                    self.wait_body(page["id"], expected, f"{name} opened and closed")
                finally:
                    expected = self.body(page["id"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
