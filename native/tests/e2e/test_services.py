"""The shell's services in the real application window under Xvfb, driven through
WebKitWebDriver: the permission set that admits their calls, the file-system service inside the
data folders, the dialogs, and their arguments, which are decoded and refused as the program's
own commands decode and refuse theirs."""
import json
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import harness  # noqa: E402


class ServicesTest(harness.SharedWindowTestCase):

    def test_service_calls_are_checked_against_the_permission_set(self):
        s = self.session
        self.assertEqual(s.invoke("plugin:window|close"),
                         ("error", "Command plugin:window|close not allowed by ACL"))
        self.assertEqual(s.invoke("plugin:shell|open", {"path": "https://example.com"}),
                         ("error", "Command plugin:shell|open not allowed by ACL"))
        self.assertEqual(s.invoke("plugin:window|get_all_windows"), ("ok", ["main"]))
        self.assertEqual(s.invoke("plugin:window|title"), ("ok", "QuillMarsh"))
        self.assertEqual(s.invoke("plugin:window|is_maximizable"), ("ok", True))
        self.assertEqual(s.invoke("plugin:app|name"), ("ok", "QuillMarsh"))
        self.assertEqual(s.invoke("plugin:app|version"), ("ok", "0.1.0"))
        self.assertEqual(s.invoke("plugin:app|shell_version"), ("ok", "0.1.0"))
        self.assertEqual(s.invoke("plugin:app|identifier"), ("ok", harness.IDENTIFIER))
        self.assertEqual(s.invoke("plugin:menu|new"),
                         ("error", "Command plugin:menu|new is not available in this shell"))

    def test_file_system_service_stays_inside_the_data_folders(self):
        s = self.session
        data = self.home.app_data_dir
        self.assertEqual(s.invoke("plugin:fs|mkdir", {"path": "$APPDATA/notes/deep",
                                                      "options": {"recursive": True}}), ("ok", None))
        self.assertEqual(s.invoke("plugin:fs|write_text_file",
                                  {"path": "$APPDATA/notes/deep/a.txt", "data": "hello"}), ("ok", None))
        self.assertEqual((data / "notes/deep/a.txt").read_text(), "hello")
        self.assertEqual(s.invoke("plugin:fs|read_text_file", {"path": str(data / "notes/deep/a.txt")}),
                         ("ok", "hello"))
        self.assertEqual(s.invoke("plugin:fs|read_file", {"path": "$APPDATA/notes/deep/a.txt"}),
                         ("ok", list(b"hello")))
        self.assertEqual(s.invoke("plugin:fs|exists", {"path": "$APPDATA/quillmarsh.db"}), ("ok", True))
        kind, entries = s.invoke("plugin:fs|read_dir", {"path": "$APPDATA"})
        self.assertIn("quillmarsh.db", [entry["name"] for entry in entries])
        self.assertEqual(s.invoke("plugin:fs|copy_file", {"fromPath": "$APPDATA/notes/deep/a.txt",
                                                          "toPath": "$APPLOCALDATA/b.txt"}), ("ok", None))
        self.assertEqual(s.invoke("plugin:fs|remove", {"path": "$APPDATA/b.txt"}), ("ok", None))

        outside = self.home.root / "outside.txt"
        outside.write_text("secret")
        (data / "link-out").symlink_to(outside)
        refused = [
            {"path": "/etc/passwd"},
            {"path": str(outside)},
            {"path": "$APPDATA/../outside.txt"},
            {"path": "$APPDATA/notes/../../outside.txt"},
            {"path": "$APPDATA/link-out"},  # a link inside that leads outside
            # what the system calls would read, cut at the NUL, lies outside
            {"path": str(outside) + "\u0000/../data/" + harness.IDENTIFIER + "/x"},
        ]
        for args in refused:
            kind, text = s.invoke("plugin:fs|read_text_file", args)
            self.assertEqual(kind, "error", args)
            self.assertTrue(text.startswith("forbidden path: "), text)
        kind, text = s.invoke("plugin:fs|write_text_file",
                              {"path": "$APPDATA/../escaped.txt", "data": "x"})
        self.assertEqual(kind, "error")
        self.assertFalse((self.home.data / "escaped.txt").exists())
        kind, text = s.invoke("plugin:fs|read_text_file", {"path": "relative.txt"})
        self.assertEqual(kind, "error")

    def test_dialog_service_shows_native_dialogs_and_answers_when_closed(self):
        s = self.session
        for command, key, expected in (("confirm", "Return", True), ("ask", "Escape", False),
                                       ("message", "Return", None)):
            title = f"Question {command}"
            s.execute("""
                window.__answer = undefined;
                window.__QUILLMARSH_TRANSPORT__.invoke(arguments[0], arguments[1]).then(
                  (v) => { window.__answer = ["ok", v]; },
                  (e) => { window.__answer = ["error", e.message]; });
            """, f"plugin:dialog|{command}", json.dumps({"title": title, "message": "Go on?"}))
            dialog = harness.find_window(self.x.display, title=title)
            self.assertIsNone(s.execute("return window.__answer ?? null"))  # waits for the user
            harness.xdotool(self.x.display, "windowfocus", "--sync", dialog)
            harness.xdotool(self.x.display, "key", key)
            harness.wait_for(lambda: s.execute("return window.__answer !== undefined"),
                             what=f"the {command} answer")
            self.assertEqual(s.execute("return window.__answer"), ["ok", expected], command)

    def test_service_arguments_are_refused_as_the_commands_refuse_theirs(self):
        s = self.session
        data = self.home.app_data_dir
        refused = "Invalid argument `{key}` of command `{command}`: {what}"
        cases = [
            ("read_text_file", {}, "path", "the required key is missing"),
            ("read_text_file", {"path": 5}, "path", "invalid type: integer `5`, expected a string"),
            ("write_text_file", {"path": "$APPDATA/a.txt", "data": 5}, "data",
             "invalid type: integer `5`, expected a string or a list of byte values "
             "(integers from 0 to 255)"),
            ("write_file", {"path": "$APPDATA/a.txt", "data": [1, 256]}, "data",
             "invalid value: integer `256` at position 1, expected an integer from 0 to 255"),
            # A boolean of the wrong kind no longer passes for its default.
            ("mkdir", {"path": "$APPDATA/made", "options": {"recursive": "yes"}},
             "options.recursive", 'invalid type: string "yes", expected a boolean or null'),
            ("write_text_file", {"path": "$APPDATA/a.txt", "data": "x",
                                 "options": {"append": 1}}, "options.append",
             "invalid type: integer `1`, expected a boolean or null"),
            ("remove", {"path": "$APPDATA/x", "options": []}, "options",
             "invalid type: list, expected an object or null"),
            # Numbers are refused as the commands refuse theirs, before anything is touched.
            ("truncate", {"path": "$APPDATA/kept.txt", "len": "2"}, "len",
             'invalid type: string "2", expected a 64-bit integer or null'),
            ("truncate", {"path": "$APPDATA/kept.txt", "len": 1.5}, "len",
             "invalid type: floating point `1.5`, expected a 64-bit integer or null"),
        ]
        (data / "kept.txt").write_text("hello")
        for command, args, key, what in cases:
            self.assertEqual(s.invoke(f"plugin:fs|{command}", args),
                             ("error", refused.format(key=key, command=command, what=what)),
                             (command, args))
        # Nothing was made, written or cut.
        self.assertFalse((data / "made").exists())
        self.assertFalse((data / "a.txt").exists())
        self.assertEqual((data / "kept.txt").read_text(), "hello")
        self.assertEqual(s.invoke("plugin:window|monitor_from_point", {"x": "a", "y": 0}),
                         ("error", refused.format(key="x", command="monitor_from_point",
                                                  what='invalid type: string "a", expected a '
                                                       "number or null")))
        self.assertEqual(s.invoke("plugin:window|title", {"label": 1}),
                         ("error", refused.format(key="label", command="title",
                                                  what="invalid type: integer `1`, expected a "
                                                       "string or null")))
        # A dialog whose arguments are refused answers at once, before it is shown.
        self.assertEqual(s.invoke("plugin:dialog|open", {"multiple": "yes"}),
                         ("error", refused.format(key="multiple", command="open",
                                                  what='invalid type: string "yes", expected a '
                                                       "boolean or null")))
        for filters, key, what in (
                ("*.txt", "filters", 'invalid type: string "*.txt", expected a list of objects '
                                     "or null"),
                ([{"name": "Text"}, {"name": 1}], "filters[1].name",
                 "invalid type: integer `1`, expected a string or null"),
                ([{"extensions": "txt"}], "filters[0].extensions",
                 'invalid type: string "txt", expected a list of strings or null')):
            self.assertEqual(s.invoke("plugin:dialog|save", {"filters": filters}),
                             ("error", refused.format(key=key, command="save", what=what)), filters)
        # The right kinds are taken as before.
        self.assertEqual(s.invoke("plugin:fs|mkdir", {"path": "$APPDATA/made",
                                                      "options": {"recursive": False}}), ("ok", None))
        self.assertTrue((data / "made").is_dir())
        self.assertEqual(s.invoke("plugin:fs|truncate", {"path": "$APPDATA/kept.txt", "len": 2}),
                         ("ok", None))
        self.assertEqual((data / "kept.txt").read_text(), "he")
        # One screen: every point, however far off, is on its monitor.
        kind, monitor = s.invoke("plugin:window|current_monitor")
        self.assertEqual(kind, "ok")
        for point in ({"x": 10, "y": 10.5}, {}, {"x": 1e300, "y": -1e300}):
            self.assertEqual(s.invoke("plugin:window|monitor_from_point", point), ("ok", monitor),
                             point)

    def test_a_file_chooser_with_filters_answers_when_closed(self):
        s = self.session
        s.execute("""
            window.__chosen = undefined;
            window.__QUILLMARSH_TRANSPORT__.invoke(arguments[0], arguments[1]).then(
              (v) => { window.__chosen = ["ok", v]; },
              (e) => { window.__chosen = ["error", e.message]; });
        """, "plugin:dialog|open", json.dumps({
            "title": "Choose notes", "multiple": True,
            "filters": [{"name": "Notes", "extensions": ["md", "txt"]}, {"name": "All"}]}))
        dialog = harness.find_window(self.x.display, title="Choose notes")
        harness.xdotool(self.x.display, "windowfocus", "--sync", dialog)
        harness.xdotool(self.x.display, "key", "Escape")
        harness.wait_for(lambda: s.execute("return window.__chosen !== undefined"),
                         what="the file chooser's answer")
        self.assertEqual(s.execute("return window.__chosen"), ["ok", None])


if __name__ == "__main__":
    unittest.main(verbosity=2)
