"""A small GTK window that offers a file for dragging, as a file manager would; the end-to-end
test drags from it onto the application's window. Reports on standard output when a drag begins,
when the drop target asks for the data, and how the drag ended. Run with the system Python
(python3-gi): /usr/bin/python3 drag_source.py FILE_URI"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def report(text):
    print(text, flush=True)


def main():
    uri = sys.argv[1]
    window = Gtk.Window(title="Drag source")
    window.set_default_size(180, 90)
    window.move(0, 0)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()
    box.drag_source_add_text_targets()
    box.connect("drag-begin", lambda *_: report("drag-begin"))
    box.connect("drag-data-get", lambda _w, _c, data, *_: (report("drag-data-get"),
                                                          data.set_uris([uri])))
    box.connect("drag-failed", lambda *_: report("drag-failed") or False)
    box.connect("drag-end", lambda *_: report("drag-end"))
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    report("ready")
    Gtk.main()


if __name__ == "__main__":
    main()
