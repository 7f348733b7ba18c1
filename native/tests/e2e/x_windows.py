"""The windows of a test's X display: finding and closing them as a window manager would, who
owns them, what they show and which has the focus, and input sent through XTest (xdotool),
drags included."""
import ctypes
import ctypes.util
import itertools
import os
import subprocess

from waiting import wait_for


def find_window(display, title="QuillMarsh", pid=None):
    """The X window id of the application's top-level window, once it is mapped."""
    def search():
        command = ["xdotool", "search", "--all", "--onlyvisible", "--name", f"^{title}$"]
        if pid is not None:
            command[2:2] = ["--pid", str(pid)]
        found = subprocess.run(command, env={**os.environ, "DISPLAY": display},
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None
    return int(wait_for(search, what=f"window {title!r}"))


def close_window(display, window):
    """Asks the window to close as a window manager would for the user: a WM_DELETE_WINDOW
    client message (there is no window manager under a bare Xvfb)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]  # an XEvent is 24 longs

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open {display}")
    try:
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def shown_windows(display, title):
    """The X window ids of the mapped top-level windows named `title`, now."""
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--name", f"^{title}$"],
                           env={**os.environ, "DISPLAY": display}, capture_output=True, text=True)
    return [int(window) for window in found.stdout.split()]


def window_pid(display, window):
    """The process that owns X window `window`, as the window says."""
    return int(subprocess.run(["xdotool", "getwindowpid", str(window)],
                              env={**os.environ, "DISPLAY": display}, check=True,
                              capture_output=True, text=True).stdout)


def window_colours(display, window):
    """How many different pixel values the window shows now: 1 while it is blank."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)]\
        + [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class Image(ctypes.Structure):  # the leading fields of an XImage
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                    ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open {display}")
    try:
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        x11.XGetGeometry(dpy, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                         ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                         ctypes.byref(depth))
        image_pointer = x11.XGetImage(dpy, window, 0, 0, width.value, height.value,
                                      0xFFFFFFFF, 2)  # all planes, ZPixmap
        if not image_pointer:
            return 0
        try:
            image = Image.from_address(image_pointer)
            assert image.bits_per_pixel == 32, image.bits_per_pixel
            data = ctypes.string_at(image.data, image.bytes_per_line * image.height)
            return len(set(memoryview(data).cast("I")))
        finally:
            x11.XDestroyImage(image_pointer)
    finally:
        x11.XCloseDisplay(dpy)


def input_focus(display):
    """The X window that has the input focus (1 for PointerRoot, 0 for none)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open {display}")
    try:
        window, revert_to = ctypes.c_ulong(), ctypes.c_int()
        x11.XGetInputFocus(dpy, ctypes.byref(window), ctypes.byref(revert_to))
        return window.value
    finally:
        x11.XCloseDisplay(dpy)


def xdotool(display, *args):
    subprocess.run(["xdotool", *map(str, args)], env={**os.environ, "DISPLAY": display},
                   check=True)


def drag_to_row(session, display, start, end, target_id):
    """Drags with the pointer from the screen point `start` to `end`, over the tree row
    `target_id`, as the user moves it: pressed, past the drag threshold, on in steps, and let go
    only once the page has seen the drag over that row."""
    session.execute("""
        window.__drag = { started: false, over: null };
        document.addEventListener("dragstart", () => { window.__drag.started = true; }, true);
        document.addEventListener("dragover", (e) => {
          const row = e.target.closest && e.target.closest("[data-node-id]");
          window.__drag.over = row && row.getAttribute("data-node-id");
        }, true);
    """)

    def nudging(x, y, ready):
        # A wait condition: `ready`, with the pointer moved to (x, y) and 1 px off it in turn
        # while it is not, so that each look gives the drag a new move to go on from.
        offsets = itertools.cycle((0, 1))

        def condition():
            if ready():
                return True
            xdotool(display, "mousemove", x, y + next(offsets))
            return False
        return condition

    xdotool(display, "mousemove", *start)
    xdotool(display, "mousedown", 1)
    try:
        step = 8 if end[1] > start[1] else -8
        wait_for(nudging(start[0], start[1] + step,
                         lambda: session.execute("return window.__drag.started")),
                 what="the drag to start")
        steps = 12
        for i in range(1, steps + 1):
            xdotool(display, "mousemove", start[0] + (end[0] - start[0]) * i // steps,
                    start[1] + step + (end[1] - start[1] - step) * i // steps)
        # The window may take the pointer for the drag only after some of those moves; the
        # moves made over the target from then on reach it. The page's answer to that dragover
        # (the drop is accepted) goes back to the window before the answer that shows it to
        # us, so the button is let go over a target that takes the drop.
        wait_for(nudging(*end, lambda: session.execute("return window.__drag.over")
                         == target_id), what="the drag over its target")
    finally:
        xdotool(display, "mouseup", 1)
