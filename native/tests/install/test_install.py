"""`cmake --install` into an empty temporary prefix: the files it installs, Debian's validators
on the desktop entry and the AppStream metadata, the icons against the window icon that the
program carries, and the installed program itself (its --version and --help without a display,
and its window with the embedded page, started from a folder that holds nothing of the build)."""
import configparser
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
import harness  # noqa: E402

BUILD = pathlib.Path(os.environ.get("QM_BUILD_DIR", str(harness.REPO / "build")))
ICON_RGBA = os.environ.get("QM_WINDOW_ICON_RGBA",
                           str(BUILD / "native/tests/install/quillmarsh_window_icon_rgba"))
IDENTIFIER = os.environ.get("QM_IDENTIFIER", harness.IDENTIFIER)
DESKTOP_FILE_VALIDATE = os.environ.get("QM_DESKTOP_FILE_VALIDATE", "desktop-file-validate")
APPSTREAMCLI = os.environ.get("QM_APPSTREAMCLI", "appstreamcli")
VERSION = "1.0.3"


def pixels(pixbuf):
    """A pixbuf's RGBA bytes, rows top to bottom, without row padding."""
    assert pixbuf.get_has_alpha() and pixbuf.get_n_channels() == 4
    assert pixbuf.get_bits_per_sample() == 8
    data = pixbuf.read_pixel_bytes().get_data()
    width, stride = pixbuf.get_width() * 4, pixbuf.get_rowstride()
    return b"".join(data[row * stride:row * stride + width] for row in range(pixbuf.get_height()))


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="quillmarsh-install-"))
        cls.prefix = cls.root / "prefix"
        subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(cls.prefix)],
                       check=True, capture_output=True)
        cls.program = cls.prefix / "bin/quillmarsh"
        cls.entry_file = cls.prefix / f"share/applications/{IDENTIFIER}.desktop"
        cls.metainfo_file = cls.prefix / f"share/metainfo/{IDENTIFIER}.metainfo.xml"
        cls.icons = cls.prefix / "share/icons/hicolor"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_program(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return subprocess.run([str(self.program), *args], env=env, cwd=self.root,
                              capture_output=True, text=True, timeout=30)

    def desktop_entry(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str  # keys are case-sensitive
        parser.read(self.entry_file, encoding="utf-8")
        return parser["Desktop Entry"]

    def test_installs_exactly_the_program_entry_icons_and_metadata(self):
        installed = sorted(str(p.relative_to(self.prefix))
                           for p in self.prefix.rglob("*") if not p.is_dir())
        self.assertEqual(installed, sorted([
            "bin/quillmarsh",
            f"share/applications/{IDENTIFIER}.desktop",
            f"share/icons/hicolor/128x128/apps/{IDENTIFIER}.png",
            f"share/icons/hicolor/256x256/apps/{IDENTIFIER}.png",
            f"share/icons/hicolor/32x32/apps/{IDENTIFIER}.png",
            f"share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg",
            f"share/metainfo/{IDENTIFIER}.metainfo.xml",
        ]))
        self.assertTrue(os.access(self.program, os.X_OK))

    def test_desktop_entry_passes_desktop_file_validate_and_names_the_program(self):
        checked = subprocess.run([DESKTOP_FILE_VALIDATE, str(self.entry_file)],
                                 capture_output=True, text=True)
        # Silent means no error, no warning and no hint.
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = self.desktop_entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "QuillMarsh")
        self.assertEqual(entry["Exec"], "quillmarsh")
        self.assertEqual(entry["Icon"], IDENTIFIER)
        self.assertEqual(entry["StartupWMClass"], IDENTIFIER)
        self.assertEqual(entry["StartupNotify"], "true")
        self.assertEqual(entry["Categories"].split(";")[0], "Office")
        self.assertTrue(entry["Comment"] and "\n" not in entry["Comment"])

    def test_metadata_passes_appstreamcli_validate_and_matches_the_program(self):
        checked = subprocess.run([APPSTREAMCLI, "validate", "--no-net", "--pedantic",
                                  str(self.metainfo_file)], capture_output=True, text=True)
        output = checked.stdout + checked.stderr
        self.assertEqual(checked.returncode, 0, output)
        # Not even a pedantic remark: every line of the report is the success line.
        self.assertEqual([line for line in output.splitlines() if line.strip()],
                         ["\u2714 Validation was successful."])
        component = ElementTree.parse(self.metainfo_file).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), IDENTIFIER)
        self.assertEqual(component.findtext("name"), "QuillMarsh")
        self.assertEqual(component.findtext("developer_name"), "quillmarsh")
        self.assertEqual(component.findtext("launchable"), self.entry_file.name)
        self.assertEqual(component.find("launchable").get("type"), "desktop-id")
        releases = [r.get("version") for r in component.iterfind("releases/release")]
        self.assertEqual(releases, [VERSION])
        self.assertEqual(self.run_program("--version").stdout, f"QuillMarsh {releases[0]}\n")
        for key in ("metadata_license", "project_license", "summary", "description"):
            self.assertTrue(component.find(key) is not None, key)
        self.assertIsNotNone(component.find("content_rating"))

    def test_the_256_icon_is_the_window_icon_pixel_for_pixel(self):
        dump = subprocess.run([ICON_RGBA], check=True, capture_output=True).stdout
        header, embedded = dump.split(b"\n", 1)
        self.assertEqual(header, b"256 256")
        installed = GdkPixbuf.Pixbuf.new_from_file(
            str(self.icons / f"256x256/apps/{IDENTIFIER}.png"))
        self.assertEqual((installed.get_width(), installed.get_height()), (256, 256))
        self.assertEqual(len(embedded), 256 * 256 * 4)
        self.assertTrue(pixels(installed) == embedded, "the installed icon differs")

    def test_every_size_is_the_same_picture_as_the_scalable_icon(self):
        svg = self.icons / f"scalable/apps/{IDENTIFIER}.svg"
        for size in (32, 128, 256):
            with self.subTest(size=size):
                png = self.icons / f"{size}x{size}/apps/{IDENTIFIER}.png"
                rendered = self.root / f"rendered-{size}.png"
                subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                                str(svg), "--output", str(rendered)], check=True)
                installed = GdkPixbuf.Pixbuf.new_from_file(str(png))
                self.assertEqual((installed.get_width(), installed.get_height()), (size, size))
                self.assertTrue(
                    pixels(installed) == pixels(GdkPixbuf.Pixbuf.new_from_file(str(rendered))),
                    f"the {size}x{size} icon is not the scalable icon's picture")

    def test_version_and_help_answer_without_a_display(self):
        version = self.run_program("--version")
        self.assertEqual((version.returncode, version.stdout, version.stderr),
                         (0, f"QuillMarsh {VERSION}\n", ""))
        shown = self.run_program("--help")
        self.assertEqual((shown.returncode, shown.stderr), (0, ""))
        lines = shown.stdout.splitlines()
        self.assertEqual(lines[0], "Usage: quillmarsh [OPTION...]")
        for switch in ("--help", "--version"):
            self.assertTrue(any(switch in line for line in lines), switch)
        automation = [line for line in lines if "--automation" in line]
        self.assertEqual(len(automation), 1)
        self.assertIn("for tests", automation[0])

    def test_the_installed_program_opens_its_embedded_page(self):
        x = harness.XServer()
        self.addCleanup(x.stop)
        home = harness.Home()
        self.addCleanup(home.remove)
        empty = self.root / "empty"
        empty.mkdir()
        previous = os.getcwd()
        os.chdir(empty)  # WebKitWebDriver, and so the program, starts here
        self.addCleanup(os.chdir, previous)
        harness.APP = str(self.program)
        session = harness.Session(x, home)  # waits until the page has rendered
        self.addCleanup(session.close)
        self.assertTrue(session.execute("return location.href").startswith("quillmarsh://"))
        self.assertEqual(session.invoke("get_app_version"), ("ok", VERSION))
        self.assertTrue(home.db_file.is_file())


if __name__ == "__main__":
    unittest.main(verbosity=2)
