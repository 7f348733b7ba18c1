"""An input method never holds the window: in the real window, under GTK's own input method and
under IBus (in its default mode, which answers keys later, and in its synchronous mode), text
typed with real X keys is followed at once by a sequence the input method has not finished (a
dead key, Compose, Ctrl+Shift+U with and without digits) or by none, and right after it by what
the user does next: a click further on in the body, on the title, on another page's row, or a
focus change to another X window and back, and the keys typed after it. The click or the focus
change takes effect; the open sequence ends as a GTK text field ends it at a click (what it had
not made into text is dropped); every key typed lands where it was typed; and no input waits
longer than its bound once the page has handled the keys before it. A close request with a
sequence open closes the window.

WebDriver only reads the page's state and finds points on the screen; all input is X input."""
import json
import os
import pathlib
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402
import input_methods  # noqa: E402
import xtest  # noqa: E402
from test_real_input import (BODY_END, EMPTY_DOC, OPENED, SETTLE, TITLE_END,  # noqa: E402
                             ended)
from test_typing import EDITOR_STATE, text_of  # noqa: E402

# The sequences left open when the user goes on, as X names their keys, with what the input
# method makes of them into text by itself before the click (what a GTK text field shows then).
SEQUENCES = (
    ("no sequence", (), ""),
    ("a dead key", ("dead_acute",), ""),
    ("Compose", ("Multi_key",), ""),
    ("Compose and a key", ("Multi_key", "apostrophe"), ""),
    ("Ctrl+Shift+U", ("ctrl+shift+u",), ""),
    ("Ctrl+Shift+U and digits", ("ctrl+shift+u", "e", "9"), ""),
)
# IBus's keyboard engine composes dead keys but not Compose, which it passes on: the apostrophe
# is text. Its Ctrl+Shift+U is IBus's own Unicode typing, which outlives a click in a GTK text
# field too (the keys after it go on into the code): it is left out here.
IBUS_SEQUENCES = SEQUENCES[:3] + (("Compose and a key", ("Multi_key", "apostrophe"), "'"),)
ACTIONS = ("a click further on in the body", "a click on the title", "a click on another row",
           "a focus change and back")
# How long input may wait once the page has handled the keys before it, here: a window that
# held it until a fence let go would take 0.4 s; one that held it for good, forever. Generous,
# since the page's own clock also counts a loaded machine's delays.
HOLD_BOUND_S = 2.0

# The middle of a tree row's name, scrolled into view first.
ROW_NAME = """
const row = document.querySelector(`[data-node-id="${arguments[0]}"] .tree-node-name`);
if (!row) return null;
row.scrollIntoView({ block: 'nearest' });
const r = row.getBoundingClientRect();
return [r.left + Math.min(r.width / 2, 20), r.top + r.height / 2];
"""
# A point at the right end of the body's last line, found before the keys that end the line are
# typed: a click there puts the caret after them.
LINE_END = """
const r = document.querySelector('.editor-content .ProseMirror').lastElementChild
  .getBoundingClientRect();
return [r.right - 4, r.top + r.height / 2];
"""

# The page's record of the input it met, with its own clock (installed once per document).
RECORD_INPUT = """
if (!window.__input) {
  window.__input = [];
  for (const type of ['keydown', 'keyup', 'mousedown', 'dblclick'])
    window.addEventListener(type, (e) => window.__input.push([type, performance.now()]), true);
  for (const type of ['focus', 'blur'])
    window.addEventListener(type, () => window.__input.push([type, performance.now()]));
}
"""
# How long the first event of `arguments[0]` after the mark waited behind the last key event the
# page had met before it (null until it has come).
WAITED = """
const [type, mark] = arguments;
const events = window.__input.slice(mark);
const at = events.findIndex(([t]) => t === type);
if (at < 0) return null;
const keys = events.slice(0, at).filter(([t]) => t.startsWith('key'));
return keys.length ? events[at][1] - keys[keys.length - 1][1] : 0;
"""


class PageByXInput:
    """Pages driven with X input: for test classes with a WebDriver session (`session`), an
    XTest (`input`) and a home (`home`)."""

    def js(self, script, *args):
        return self.session.execute(script, *args)

    def screen(self, script, *args):
        point = harness.wait_for(lambda: self.js(script, *args), what="a point to click")
        rect = self.session.window_rect()
        return int(rect["x"] + point[0]), int(rect["y"] + point[1])

    def open_at_body_end(self, page):
        self.input.click(self.screen(ROW_NAME, page["id"]))
        harness.wait_for(lambda: self.js(OPENED, page["id"], page["title"]),
                         what=f"page {page['title']} in the editor")
        self.input.click(self.screen(BODY_END))
        harness.wait_for(lambda: (self.js(EDITOR_STATE) or {}).get("focused"),
                         what="the caret in the body")

    def stored(self, page):
        row = harness.sqlite(self.home.db_file,
                             f"SELECT title, content FROM pages WHERE id = '{page['id']}'")
        title, _, content = row.partition("|")
        return title, text_of(json.loads(content)) if content else ""


class InputMethodTest(PageByXInput):
    """The cases, under one input method (`im`) for the whole class: one window, one page a case."""

    im = input_methods.InputMethod
    sequences = SEQUENCES

    @classmethod
    def setUpClass(cls):
        cls.x = harness.XServer(1600, 1000)
        cls.home = harness.Home()
        cls.input = xtest.XTest(cls.x.display)
        cls.input.bind("dead_acute", "Multi_key")
        cls.method = cls.im(cls.x, cls.home)
        cls.other = subprocess.Popen(["xmessage", "-geometry", "+1350+880", "elsewhere"],
                                     env=cls.home.env(cls.x.display),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.other.kill()
        cls.method.stop()
        cls.input.close()
        cls.x.stop()
        cls.home.remove()

    def start(self):
        self.session = harness.Session(self.x, self.home, env=self.method.env)
        self.addCleanup(self.session.close)
        self.window = harness.find_window(self.x.display)
        self.pid = harness.window_pid(self.x.display, self.window)
        self.addCleanup(self.end_app)
        self.assertTrue(self.method.in_use_by(self.pid), f"{self.method.name} not in use")
        self.elsewhere = harness.find_window(self.x.display, "xmessage")
        self.xdo("windowfocus", "--sync", self.window)

    def end_app(self):
        if not ended(self.pid):
            os.kill(self.pid, 9)

    def xdo(self, *args):
        harness.xdotool(self.x.display, *args)

    def seed(self, titles):
        pages = [self.session.call("create_page", {"title": title, "content": EMPTY_DOC})
                 for title in titles]
        self.session.reload(f"document.querySelectorAll('[data-node-id]').length >= {len(pages)}",
                            what="the reloaded page with its tree")
        self.js(RECORD_INPUT)
        return pages

    def assert_waited_within_bound(self, event, mark, what):
        waited = harness.wait_for(lambda: self.js(WAITED, event, mark) is not None and
                                  [self.js(WAITED, event, mark)], timeout=SETTLE,
                                  what=f"{what} to reach the page")[0]
        self.assertLess(waited / 1000, HOLD_BOUND_S,
                        f"{what} waited {waited:.0f} ms after the page's last key")

    def test_a_sequence_left_open_never_holds_what_comes_next(self):
        self.start()
        cases = [(sequence, ACTIONS[(number + shift) % len(ACTIONS)])
                 for number, sequence in enumerate(self.sequences) for shift in (0, 1)]
        pages = self.seed([f"Case {n}" for n in range(len(cases))] +
                          [f"Other {n}" for n in range(len(cases))])
        for page, other, ((name, keys, made), action) in zip(pages, pages[len(cases):], cases):
            with self.subTest(sequence=name, then=action):
                self.open_at_body_end(page)
                mark = len(self.js("return window.__input"))
                expected = [(page, (page["title"], f"ab{made}cd"))]
                event = "mousedown"
                if action == "a click on another row":
                    point = self.screen(ROW_NAME, other["id"])
                elif action == "a click on the title":
                    point = self.screen(TITLE_END)
                    expected = [(page, (page["title"] + "cd", f"ab{made}"))]
                else:
                    point = self.screen(LINE_END)
                self.input.type("ab")
                self.input.keys(*keys)
                if action == "a focus change and back":
                    # Away until the page has seen the window go (a person takes longer than
                    # that to come back), then back and on typing at once.
                    self.input.focus(self.elsewhere)
                    self.assert_waited_within_bound("blur", mark, "leaving the window")
                    self.input.focus(self.window)
                    event = "focus"
                else:
                    self.input.click(point)
                if action == "a click on another row":
                    self.assert_waited_within_bound(event, mark, action)
                    self.open_at_body_end(other)
                    expected = [(page, (page["title"], f"ab{made}")),
                                (other, (other["title"], "cd"))]
                    self.input.type("cd")
                else:
                    self.input.type("cd")  # right after the action
                    self.assert_waited_within_bound(event, mark, action)
                for target, fields in expected:
                    harness.wait_for_value(lambda: self.stored(target), fields, timeout=SETTLE,
                                           what=f"page {target['title']} as typed")

    def test_a_close_request_with_a_sequence_open_closes_the_window(self):
        for name, keys, made in (self.sequences[1], self.sequences[-1]):
            with self.subTest(sequence=name):
                self.start()
                page = self.seed([f"Closing with {name}"])[0]
                self.open_at_body_end(page)
                self.input.type("ab")
                self.input.keys(*keys)
                asked = time.monotonic()
                harness.close_window(self.x.display, self.window)
                harness.wait_for(lambda: ended(self.pid), timeout=SETTLE,
                                 what="the window to close")
                self.assertLess(time.monotonic() - asked, 3 + HOLD_BOUND_S,
                                "the close request took longer than its bound")
                self.assertEqual(self.stored(page), (page["title"], f"ab{made}"))
                self.doCleanups()


class GtkOwnInputMethodTest(InputMethodTest, unittest.TestCase):
    im = input_methods.InputMethod


class IBusTest(InputMethodTest, unittest.TestCase):
    im = input_methods.IBus
    sequences = IBUS_SEQUENCES


class IBusSyncTest(InputMethodTest, unittest.TestCase):
    im = input_methods.IBusSync
    sequences = IBUS_SEQUENCES


if __name__ == "__main__":
    unittest.main()
