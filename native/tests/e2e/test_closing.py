"""Closing the window while something is not stored yet, in the real window with real X input.

- An inline edit still open when the window is asked to close (the to-do entry, a to-do's title,
  a to-do's new tag, a page's and a workspace's name in the tree), typed at 15 ms a key and the
  close asked for 0-50 ms after the last key: the text is stored, or the question names it.
- Each request to close is a round of its own: a slow first round that the user cancels never
  decides the second, which asks while anything is not stored.
- Saves waiting behind a backup are named as still being saved, not as lost.
- A start while an earlier process of the same folder is finishing (its window gone, its last
  saves still being stored) waits for it, says so, and then opens its own window.

The window's questions are read from what the program writes under automation (a line
"close question: " and the question as JSON); WebDriver only reads the page's state and finds
points on the screen."""
import json
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402
from test_real_input import SETTLE, RealInputTest, ended  # noqa: E402
from test_typing import CENTRE  # noqa: E402

QUESTION = "close question: "
LOSES = "Closing now loses these changes."
STILL_SAVING = "These changes are still being saved."
MAY = "Not everything may be saved"

FOCUSED = "return document.activeElement === document.querySelector(arguments[0])"


class ClosingTest(RealInputTest):
    """The window under WebDriver, through a wrapper that keeps the program's standard error."""

    def start(self):
        self.errors = self.home.root / "stderr.log"
        wrapper = self.home.root / "quillmarsh-keeping-its-errors"
        wrapper.write_text(f'#!/bin/sh\nexec "{harness.APP}" "$@" 2>>"{self.errors}"\n')
        wrapper.chmod(0o755)
        self.session = harness.Session(self.x, self.home, binary=wrapper)
        self.addCleanup(self.session.close)
        self.window = harness.find_window(self.x.display)
        self.pid = harness.window_pid(self.x.display, self.window)
        self.addCleanup(self.end_app, self.pid)
        self.xdo("windowfocus", "--sync", self.window)

    def questions(self):
        """The questions the window has asked, in their order: {heading, text} each."""
        lines = self.errors.read_text().splitlines() if self.errors.exists() else []
        return [json.loads(line[len(QUESTION):]) for line in lines if line.startswith(QUESTION)]

    def dialogs(self):
        return harness.shown_windows(self.x.display, "Not saved")

    def wait_question_or_end(self, what):
        harness.wait_for(lambda: self.dialogs() or ended(self.pid), timeout=SETTLE, what=what)
        return self.dialogs()

    def answer(self, dialog, key):
        """Answers the question by its keyboard: Escape cancels, alt+a closes anyway."""
        self.xdo("windowfocus", "--sync", dialog)
        self.xdo("key", key)
        harness.wait_for(lambda: dialog not in self.dialogs(), what="the question to go")

    def sql(self, query):
        return harness.sqlite(self.home.db_file, query)

    def show_todos(self, titles):
        for title in titles:
            self.session.call("create_todo", {"title": title, "dueDate": None, "tags": []})
        self.session.call("set_setting", {"key": "last_view", "value": "todo"})
        self.session.reload("!!document.querySelector('.todo-new-input')", what="the to-do view")


class InlineEditsAtCloseTest(ClosingTest):
    """What an open inline edit holds when the window is asked to close is stored (or, if its
    save fails, named): no blur comes when the window goes."""

    def close_right_after_typing(self, field, text, gap_ms):
        harness.wait_for(lambda: self.js(FOCUSED, field), what=f"the focus in {field}")
        self.type_then(text, gap_ms, lambda: harness.close_window(self.x.display, self.window))
        dialogs = self.wait_question_or_end("the window to close or ask")
        if dialogs:
            texts = " ".join(q["text"] for q in self.questions())
            self.assertIn(text.split(" #")[0], texts, "the question does not name the edit")
            self.answer(dialogs[0], "alt+a")
        harness.wait_for(lambda: ended(self.pid), what="the process to end")
        self.session.close()
        return not dialogs

    def test_each_inline_edit_open_at_close_is_stored(self):
        cases = {
            "a new to-do": (self.new_todo, 0),
            "a to-do's title": (self.todo_title, 10),
            "a to-do's new tag": (self.todo_tag, 25),
            "a page's name in the tree": (self.page_name, 50),
            "a workspace's name in the tree": (self.workspace_name, 35),
        }
        for name, (case, gap) in cases.items():
            with self.subTest(edit=name, gap_ms=gap):
                self.home = harness.Home()  # a store of its own
                self.addCleanup(self.home.remove)
                self.start()
                case(gap)

    def new_todo(self, gap):
        self.show_todos([])
        self.click_at(self.screen(CENTRE, ".todo-new-input", None))
        if self.close_right_after_typing(".todo-new-input", "Call the bank #errands", gap):
            self.assertEqual(self.sql("SELECT title || '|' || tags FROM todos"),
                             "Call the bank|errands")

    def todo_title(self, gap):
        self.show_todos(["Old title"])
        title = self.screen(CENTRE, ".todo-item-title", None)
        self.xdo("mousemove", *title, "click", "--repeat", 2, "--delay", 80, 1)
        # The edit opens with the whole title chosen, so the keys typed replace it.
        harness.wait_for(lambda: self.js(FOCUSED, ".todo-edit-input"), timeout=SETTLE,
                         what="the title's edit, opened by a double-click")
        if self.close_right_after_typing(".todo-edit-input", "Renamed at close", gap):
            self.assertEqual(self.sql("SELECT title FROM todos"), "Renamed at close")

    def todo_tag(self, gap):
        self.show_todos(["Tagged"])
        self.click_at(self.screen(CENTRE, ".todo-item-tag-add", None))
        if self.close_right_after_typing(".todo-item-tag-input", "urgent", gap):
            self.assertEqual(self.sql("SELECT tags FROM todos"), "urgent")

    def page_name(self, gap):
        # A new page's name is open for editing at once, with "Untitled" selected.
        self.click_at(self.screen(CENTRE, ".sidebar-action-btn", "+ New Page"))
        if self.close_right_after_typing(".tree-node-edit-input", "Meeting notes", gap):
            self.assertEqual(self.sql("SELECT title FROM pages"), "Meeting notes")

    def workspace_name(self, gap):
        self.click_at(self.screen(CENTRE, ".sidebar-action-btn", "+ New Workspace"))
        if self.close_right_after_typing(".tree-node-edit-input", "Projects", gap):
            self.assertEqual(self.sql("SELECT name FROM workspaces"), "Projects")


class CloseRoundsTest(ClosingTest):
    def test_a_slow_first_round_cancelled_never_decides_the_second(self):
        self.start()
        page = self.seed(["Rounds"])[0]
        self.open_page(page)
        self.caret_at_body_end()
        release = self.hold_database()
        self.xdo("type", "--delay", 15, "lmno")
        harness.wait_for(lambda: "lmno" in json.dumps(self.editor().get("doc", {})),
                         what="the keys in the editor")
        # The page is kept busy for a while from just after it is asked, so that the first
        # round's answer comes late: the window asks without it, the user cancels and asks to
        # close again at once, and that answer comes during the second round.
        self.js("setTimeout(() => { const end = performance.now() + 6000;"
                " while (performance.now() < end); }, 300)")
        harness.close_window(self.x.display, self.window)
        first = self.wait_question_or_end("the first round's question")
        self.assertTrue(first, "the window closed while the text was not stored")
        self.answer(first[0], "Escape")
        harness.close_window(self.x.display, self.window)
        second = self.wait_question_or_end("the second round's question")
        self.assertTrue(second, "the second request closed the window without asking, while "
                                "the text was not stored")
        self.assertEqual(len(self.questions()), 2)
        # Once the database is free the text is stored; closing then closes.
        self.answer(second[0], "Escape")
        release()
        harness.wait_for(lambda: self.stored()[page["id"]][1] == "lmno", timeout=SETTLE,
                         what="the text stored")
        harness.close_window(self.x.display, self.window)
        harness.wait_for(lambda: ended(self.pid), timeout=SETTLE, what="the process to end")


class FinishingTest(ClosingTest):
    def open_held(self, title):
        """A page open at the end of its body, and the database held by another program."""
        page = self.seed([title])[0]
        self.open_page(page)
        self.caret_at_body_end()
        return page, self.hold_database()

    def type_shown(self, text):
        self.xdo("type", "--delay", 15, text)
        harness.wait_for(lambda: text in json.dumps(self.editor().get("doc", {})),
                         what="the keys in the editor")

    def test_saves_waiting_behind_a_backup_are_not_called_lost(self):
        self.start()
        page, release = self.open_held("Backup notes")
        # The backup waits for the database; the saves typed next queue behind it.
        self.js("window.__QUILLMARSH_TRANSPORT__.invoke('perform_backup', arguments[0])",
                json.dumps({"backupDir": str(self.home.root / "backups")}))
        self.type_shown("pqrs")
        harness.close_window(self.x.display, self.window)
        dialogs = self.wait_question_or_end("the question")
        self.assertTrue(dialogs, "the window closed while the text was not stored")
        question = self.questions()[-1]
        if question["heading"] != MAY:  # a page slower than the question's bound says less
            self.assertNotIn(LOSES, question["text"])
            # Named among the changes still being saved (beside any other, such as the tree's
            # open nodes written at the close), which come before that paragraph.
            saving, paragraph, _ = question["text"].partition(STILL_SAVING)
            self.assertTrue(paragraph, question["text"])
            self.assertIn(f'Page "{page["title"]}"', saving.splitlines())
        self.answer(dialogs[0], "Escape")
        release()
        harness.wait_for(lambda: self.stored()[page["id"]][1] == "pqrs", timeout=SETTLE,
                         what="the text stored")

    def test_a_start_while_the_last_process_finishes_waits_and_opens_its_window(self):
        self.start()
        page, release = self.open_held("Finishing")
        self.type_shown("tuvw")
        harness.close_window(self.x.display, self.window)
        dialogs = self.wait_question_or_end("the question")
        self.assertTrue(dialogs, "the window closed while the text was not stored")
        self.answer(dialogs[0], "alt+a")  # close anyway: the save is still tried
        harness.wait_for(lambda: not harness.shown_windows(self.x.display, "QuillMarsh"),
                         what="the window to go")
        self.assertFalse(ended(self.pid), "the process ended while its save was held")

        later = harness.AppProcess(self.home, self.x.display)
        self.addCleanup(later.kill)
        waiting = ("QuillMarsh is still storing the last changes of the data folder "
                   f"{self.home.app_data_dir}; waiting for it to end.")
        harness.wait_for(lambda: later.stderr.snapshot() == [waiting],
                         what="the later start to say that it waits")
        self.assertIsNone(later.process.poll())
        self.assertEqual(harness.shown_windows(self.x.display, "QuillMarsh"), [])
        release()
        harness.wait_for(lambda: ended(self.pid), timeout=SETTLE, what="the first process to end")
        harness.find_window(self.x.display, pid=later.process.pid)
        self.assertEqual(self.stored()[page["id"]][1], "tuvw")
        self.assertEqual(later.stderr.snapshot()[0], waiting)
        self.assertFalse(any("already running" in line for line in later.stderr.snapshot()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
