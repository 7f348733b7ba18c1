"""The application as a process: what its first start leaves on disk, its window's identity, its
exit codes and the messages of its fatal start-up failures."""
import configparser
import os
import pathlib
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402

# The desktop entry as the build makes it for installing.
DESKTOP_ENTRY = os.environ.get("QM_DESKTOP_ENTRY",
                               str(harness.REPO / "build/native/desktop/app.desktop"))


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
        harness.wait_for(self.home.db_file.is_file, what="quillmarsh.db")
        tables = harness.sqlite(self.home.db_file,
                                "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
        for table in ("attachments", "pages", "settings", "todos", "workspaces"):
            self.assertIn(table, tables.split())
        time.sleep(1.0)  # let the page load and ask for its first data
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
        time.sleep(0.1)
        errors = app.stderr.snapshot()
        self.assertTrue(errors, "no message on standard error")
        self.assertTrue(errors[0].startswith("Failed to initialize database: "), errors)
        self.assertGreater(len(errors[0]), len("Failed to initialize database: "))

    def test_no_display_is_fatal(self):
        app = harness.AppProcess(self.home, None)
        self.addCleanup(app.kill)
        self.assertEqual(app.wait(30), 101)
        time.sleep(0.1)
        errors = "\n".join(app.stderr.snapshot())
        self.assertIn("cannot open display", errors)
        self.assertFalse(self.home.app_data_dir.exists())  # the setup step never ran


if __name__ == "__main__":
    unittest.main(verbosity=2)
