"""The application as a process: what its first start leaves on disk, its window's identity, its
exit codes, the messages of its fatal start-up failures, and closing it with changes not saved."""
import configparser
import os
import pathlib
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402

# The desktop entry as the build makes it for installing.
DESKTOP_ENTRY = os.environ.get("QM_DESKTOP_ENTRY",
                               str(harness.REPO / "build/native/desktop/app.desktop"))


def store_opened(db_file):
    """Whether the store in `db_file` has been opened to the end: the default theme row is the
    last step of setting it up, so every table is there once it is."""
    if not db_file.is_file():
        return False
    try:
        return harness.sqlite(db_file, "SELECT value FROM settings WHERE key = 'theme'") == "system"
    except subprocess.CalledProcessError:
        return False  # the table is not there yet


class ProcessTest(unittest.TestCase):
    def setUp(self):
        self.home = harness.Home()
        self.addCleanup(self.home.remove)

    def x_server(self):
        x = harness.XServer()
        self.addCleanup(x.stop)
        return x

    def test_first_start_creates_the_store_and_closing_the_window_exits_with_0(self):
        x = self.x_server()
        self.assertFalse(self.home.app_data_dir.exists())
        app = harness.AppProcess(self.home, x.display)
        self.addCleanup(app.kill)
        window = harness.find_window(x.display, pid=app.process.pid)
        harness.wait_for(lambda: store_opened(self.home.db_file), what="the store to be set up")
        tables = harness.sqlite(self.home.db_file,
                                "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
        for table in ("attachments", "pages", "settings", "todos", "workspaces"):
            self.assertIn(table, tables.split())
        # The page has drawn its layout: its first render is what sends the first data requests.
        harness.wait_for(lambda: harness.window_colours(x.display, window) > 16,
                         what="the page to be drawn")
        harness.close_window(x.display, window)
        self.assertEqual(app.wait(20), 0)
        self.assertEqual(app.stdout.snapshot(), [])

    def test_the_window_carries_the_desktop_entrys_wm_class(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(DESKTOP_ENTRY, encoding="utf-8")
        wm_class = entry["Desktop Entry"]["StartupWMClass"]
        x = self.x_server()
        app = harness.AppProcess(self.home, x.display)
        self.addCleanup(app.kill)
        window = harness.find_window(x.display, pid=app.process.pid)
        shown = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"],
                               env={**os.environ, "DISPLAY": x.display},
                               check=True, capture_output=True, text=True).stdout
        # Both parts, the instance name and the class, are the identifier.
        self.assertEqual(shown.strip(), f'WM_CLASS(STRING) = "{wm_class}", "{wm_class}"')

    def test_a_folder_in_place_of_the_database_file_is_fatal(self):
        x = self.x_server()
        (self.home.app_data_dir / "quillmarsh.db").mkdir(parents=True)
        app = harness.AppProcess(self.home, x.display)
        self.addCleanup(app.kill)
        self.assertEqual(app.wait(30), 101)
        errors = app.stderr.join()
        self.assertTrue(errors, "no message on standard error")
        self.assertTrue(errors[0].startswith("Failed to initialize database: "), errors)
        self.assertGreater(len(errors[0]), len("Failed to initialize database: "))

    def test_no_display_is_fatal(self):
        app = harness.AppProcess(self.home, None)
        self.addCleanup(app.kill)
        self.assertEqual(app.wait(30), 101)
        errors = "\n".join(app.stderr.join())
        self.assertIn("cannot open display", errors)
        # The setup step never ran: the database file holds nothing. (The guard against a
        # second process locks the file itself, so it is there, empty, as a new store.)
        self.assertFalse(store_opened(self.home.db_file))
        self.assertEqual(self.home.db_file.stat().st_size, 0)

    def test_an_unknown_option_is_refused_with_2_before_anything_opens(self):
        x = self.x_server()
        app = harness.AppProcess(self.home, x.display, ("--bogus",))
        self.addCleanup(app.kill)
        self.assertEqual(app.wait(30), 2)
        self.assertEqual(app.stderr.join(), ["quillmarsh: unknown option '--bogus'",
                                             "Try 'quillmarsh --help' for the options."])
        self.assertEqual(app.stdout.join(), [])
        self.assertFalse(self.home.app_data_dir.exists())  # no lock, no store, no window


class OneProcessPerFolderTest(unittest.TestCase):
    """A data folder is used by one process at a time: a later start on it hands over to the
    process that holds it and ends with 0, without opening the store."""

    def setUp(self):
        self.home = harness.Home()
        self.addCleanup(self.home.remove)
        self.x = harness.XServer()
        self.addCleanup(self.x.stop)
        self.already_running = ("QuillMarsh is already running with the data folder "
                                f"{self.home.app_data_dir}.")

    def private_bus(self):
        bus = harness.SessionBus()
        self.addCleanup(bus.stop)
        return bus.address

    def no_bus(self):
        return f"unix:path={self.home.root / 'no-bus'}"

    def start(self, bus, home=None, display=True, args=()):
        app = harness.AppProcess(home or self.home, self.x.display if display else None, args,
                                 bus=bus)
        self.addCleanup(app.kill)
        return app

    def start_holder(self, bus, home=None):
        """A first process, once its window is up and it has opened the store to the end (the
        default row is the store's last step of opening)."""
        home = home or self.home
        app = self.start(bus, home)
        window = harness.find_window(self.x.display, pid=app.process.pid)

        harness.wait_for(lambda: str(home.db_file) in harness.open_files(app.process.pid)
                         and store_opened(home.db_file),
                         what="the first process to open the store")
        return app, window

    def make_the_store_fatal_to_open(self):
        # The holder keeps the store it has open; a later start that opened the store now would
        # end with 101 ("Failed to initialize database").
        self.home.db_file.rename(self.home.db_file.with_name("moved.db"))
        self.home.db_file.mkdir()

    def test_without_a_session_bus_a_later_start_says_so_and_ends_with_0(self):
        holder, _ = self.start_holder(self.no_bus())
        self.make_the_store_fatal_to_open()

        # Without a display, and under automation, standard error alone tells it.
        for display, args in ((False, ()), (True, ("--automation",))):
            with self.subTest(display=display, args=args):
                later = self.start(self.no_bus(), display=display, args=args)
                self.assertEqual(later.wait(30), 0)
                self.assertEqual(later.stderr.join(), [self.already_running])

        # With a display, a dialog says it too, until the user closes it.
        later = self.start(self.no_bus())
        dialog = harness.find_window(self.x.display, pid=later.process.pid)
        harness.wait_for(lambda: later.stderr.snapshot() == [self.already_running],
                         what="the message on standard error")
        self.assertIsNone(later.process.poll())
        harness.close_window(self.x.display, dialog)
        self.assertEqual(later.wait(30), 0)
        self.assertEqual(later.stderr.join(), [self.already_running])
        self.assertIsNone(holder.process.poll())

    def test_with_a_session_bus_a_later_start_presents_the_running_window(self):
        bus = self.private_bus()
        holder, window = self.start_holder(bus)
        self.make_the_store_fatal_to_open()
        self.assertNotEqual(harness.input_focus(self.x.display), window)

        later = self.start(bus)
        self.assertEqual((later.wait(30), later.stderr.join()), (0, []))
        # There is no window manager: presenting the window gives it the input focus itself.
        harness.wait_for(lambda: harness.input_focus(self.x.display) == window,
                         what="the running window to be presented")
        self.assertIsNone(holder.process.poll())

    def test_a_database_linked_from_another_folder_is_not_opened_twice(self):
        holder, _ = self.start_holder(self.no_bus())
        other = harness.Home()
        self.addCleanup(other.remove)
        other.app_data_dir.mkdir(parents=True)
        other.db_file.symlink_to(self.home.db_file)
        later = self.start(self.no_bus(), home=other, display=False)
        self.assertEqual(later.wait(30), 0)
        self.assertEqual(later.stderr.join(),
                         [f"QuillMarsh is already running with the database {other.db_file}."])
        self.assertIsNone(holder.process.poll())

    def test_processes_on_different_folders_run_side_by_side(self):
        bus = self.private_bus()
        other = harness.Home()
        self.addCleanup(other.remove)
        first, first_window = self.start_holder(bus)
        second, second_window = self.start_holder(bus, other)
        self.assertNotEqual(first_window, second_window)
        self.assertIsNone(first.process.poll())

    def test_a_process_killed_with_sigkill_leaves_the_folder_usable_at_once(self):
        bus = self.private_bus()
        first, _ = self.start_holder(bus)
        first.process.kill()
        first.process.wait(10)
        self.start_holder(bus)  # opens the store: it holds the folder now


class ClosingWithUnsavedChangesTest(unittest.TestCase):
    """Closing the window while a save of a page has failed: the page sends it again first, and
    what is still not saved is named in a dialog before the window goes. The window is driven
    through WebDriver; a wrapper around the program notes its exit code."""

    PAGE = "p-close"
    NOTICE = "Not saved: database or disk is full"

    def setUp(self):
        self.home = harness.Home()
        self.addCleanup(self.home.remove)
        self.x = harness.XServer()
        self.addCleanup(self.x.stop)
        self.exit_file = self.home.root / "exit-code"
        wrapper = self.home.root / "quillmarsh-noting-its-exit"
        wrapper.write_text(f'#!/bin/sh\n"{harness.APP}" "$@"\necho $? > "{self.exit_file}"\n')
        wrapper.chmod(0o755)
        self.session = harness.Session(self.x, self.home, binary=wrapper)
        self.addCleanup(self.session.close)
        self.window = harness.find_window(self.x.display)
        self.addCleanup(self.end, harness.window_pid(self.x.display, self.window))

    def end(self, pid):
        if pathlib.Path(f"/proc/{pid}").exists():
            os.kill(pid, signal.SIGKILL)

    def sql(self, statements):
        return harness.sqlite(self.home.db_file, statements)

    def refused(self):
        return int(self.sql("SELECT COUNT(*) FROM refused"))

    def open_page_whose_saves_fail(self):
        """Opens a page and types into its title while the store refuses every save of a page,
        as a full disk would (noting each title it was given), until the window says so."""
        self.sql(f"""
            INSERT INTO pages (id, title, position, created_at, updated_at) VALUES
              ('{self.PAGE}', 'Closing notes', 0, '2025-01-01T00:00:00+00:00',
               '2025-01-01T00:00:00+00:00');
            INSERT OR REPLACE INTO settings (key, value) VALUES
              ('last_selected_page', '{self.PAGE}'), ('last_view', 'editor');
            CREATE TABLE refused (title TEXT);
            CREATE TRIGGER refuse_page_saves BEFORE UPDATE ON pages BEGIN
              INSERT INTO refused VALUES (NEW.title);
              SELECT RAISE(FAIL, 'database or disk is full');
            END;""")
        s = self.session
        s.reload("(document.querySelector('.editor-title') || {}).value === 'Closing notes'",
                 what="the page in the editor")
        s.type_into(".editor-title", " kept")
        harness.wait_for(lambda: self.sql("SELECT title FROM refused ORDER BY rowid DESC LIMIT 1")
                         == "Closing notes kept", what="the refused save")
        harness.wait_for_value(
            lambda: s.execute("const n = document.querySelector('.save-notice');"
                              "return n && n.textContent"), self.NOTICE, what="the notice")

    def ask_to_close(self):
        """Closes the window while its save fails: once the page has sent the save again, the
        dialog asks."""
        sent = self.refused()
        harness.close_window(self.x.display, self.window)
        dialog = harness.find_window(self.x.display, title="Not saved")
        self.assertGreater(self.refused(), sent)  # sent again before asking
        self.assertEqual(harness.shown_windows(self.x.display, "QuillMarsh"), [self.window])
        return dialog

    def exit_code(self):
        harness.wait_for(lambda: self.exit_file.exists() and self.exit_file.read_text(),
                         what="the program to end")
        return int(self.exit_file.read_text())

    def test_a_failed_save_is_sent_again_on_close_and_what_still_fails_is_asked_about(self):
        self.open_page_whose_saves_fail()
        dialog = self.ask_to_close()
        # Cancel: the window stays, with its page and the notice.
        harness.xdotool(self.x.display, "windowfocus", "--sync", dialog)
        harness.xdotool(self.x.display, "key", "Escape")
        harness.wait_for(lambda: harness.shown_windows(self.x.display, "Not saved") == [],
                         what="the dialog to go")
        self.assertEqual(harness.shown_windows(self.x.display, "QuillMarsh"), [self.window])
        self.assertEqual(self.session.execute(
            "return document.querySelector('.save-notice').textContent"), self.NOTICE)
        self.assertFalse(self.exit_file.exists())

        # The cause goes away (space freed): closing sends the save again, and it is stored.
        self.sql("DROP TRIGGER refuse_page_saves")
        harness.close_window(self.x.display, self.window)
        self.assertEqual(self.exit_code(), 0)
        self.assertEqual(self.sql(f"SELECT title FROM pages WHERE id = '{self.PAGE}'"),
                         "Closing notes kept")

    def test_close_anyway_closes_without_the_change(self):
        self.open_page_whose_saves_fail()
        dialog = self.ask_to_close()
        harness.xdotool(self.x.display, "windowfocus", "--sync", dialog)
        harness.xdotool(self.x.display, "key", "alt+a")
        self.assertEqual(self.exit_code(), 0)
        self.assertEqual(self.sql(f"SELECT title FROM pages WHERE id = '{self.PAGE}'"),
                         "Closing notes")

    def test_a_page_that_does_not_answer_leaves_the_choice_to_the_user(self):
        self.open_page_whose_saves_fail()
        # The next key hangs the page; the question to close queues behind it. Whether all is
        # stored cannot be learnt, so the user is asked; closing anyway closes.
        self.session.execute("document.addEventListener('keydown', () => { for (;;); },"
                             " { capture: true, once: true })")
        harness.xdotool(self.x.display, "windowfocus", "--sync", self.window)
        harness.xdotool(self.x.display, "key", "shift")
        harness.close_window(self.x.display, self.window)
        dialog = harness.find_window(self.x.display, title="Not saved")
        self.assertEqual(harness.shown_windows(self.x.display, "QuillMarsh"), [self.window])
        harness.xdotool(self.x.display, "windowfocus", "--sync", dialog)
        harness.xdotool(self.x.display, "key", "alt+a")
        self.assertEqual(self.exit_code(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
