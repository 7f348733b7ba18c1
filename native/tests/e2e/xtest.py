"""Real X input, sent through the XTest extension from the test's own process and paced by it:
keys at the pace a person types, then the next action with no wait in between. (xdotool's
`type` and `key` take every argument after them as keys, so its chains cannot go on after
typing; and a new xdotool process per action adds its own start-up to every gap.)

Keys are named as X names them ("a", "dead_acute", "Multi_key", "ctrl+shift+u"); text is typed
one character a key. A key that the display's keyboard map lacks is bound once, to a key code
that has no symbol yet, as xdotool does."""
import ctypes
import ctypes.util
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                  ctypes.POINTER(ctypes.c_int)]
_x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
_x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                     ctypes.POINTER(ctypes.c_int)]
_x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                        ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
_x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
_x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_ulong]

MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
# Characters whose X key names are not the characters themselves.
NAMES = {" ": "space", "'": "apostrophe", ".": "period", ",": "comma", "-": "minus",
         "\n": "Return"}


class XTest:
    def __init__(self, display):
        self.dpy = _x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open {display}")
        self.codes = {}

    def close(self):
        _x11.XCloseDisplay(self.dpy)

    def _spare_keycode(self):
        low, high = ctypes.c_int(), ctypes.c_int()
        _x11.XDisplayKeycodes(self.dpy, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        table = _x11.XGetKeyboardMapping(self.dpy, low.value, count, ctypes.byref(per))
        try:
            for index in range(count - 1, -1, -1):
                row = table[index * per.value:(index + 1) * per.value]
                if not any(row):
                    return low.value + index
        finally:
            _x11.XFree(table)
        raise RuntimeError("no key code is free to bind a key to")

    def _code(self, name):
        """The key code and whether Shift is needed for the key named `name`."""
        if name in self.codes:
            return self.codes[name]
        keysym = _x11.XStringToKeysym(name.encode())
        if not keysym:
            raise ValueError(f"no such key: {name}")
        code = _x11.XKeysymToKeycode(self.dpy, keysym)
        if code == 0:
            code = self._spare_keycode()
            symbols = (ctypes.c_ulong * 2)(keysym, keysym)
            _x11.XChangeKeyboardMapping(self.dpy, code, 2, symbols, 1)
            _x11.XSync(self.dpy, 0)
            # Programs take the new map when they next look; a moment for them to get it.
            time.sleep(0.2)
        shifted = _x11.XkbKeycodeToKeysym(self.dpy, code, 0, 0) != keysym
        self.codes[name] = (code, shifted)
        return self.codes[name]

    def bind(self, *names):
        """Makes sure every key in `names` has a key code (before the application starts)."""
        for name in names:
            self._code(name)

    def _send(self, code, down):
        _xtst.XTestFakeKeyEvent(self.dpy, code, down, 0)
        _x11.XFlush(self.dpy)

    def key(self, combo, delay_ms=15):
        """Presses and releases a key or a combination ("ctrl+shift+u"), then waits `delay_ms`."""
        *mods, name = combo.split("+")
        codes = [self._code(MODIFIERS[mod])[0] for mod in mods]
        code, shifted = self._code(name)
        if shifted:
            codes.append(self._code("Shift_L")[0])
        for held in codes:
            self._send(held, True)
        self._send(code, True)
        self._send(code, False)
        for held in reversed(codes):
            self._send(held, False)
        time.sleep(delay_ms / 1000)

    def keys(self, *combos, delay_ms=15):
        for combo in combos:
            self.key(combo, delay_ms)

    def type(self, text, delay_ms=15):
        for character in text:
            self.key(NAMES.get(character, character), delay_ms)

    def focus(self, window):
        """Gives the keyboard focus to X window `window`, as a window manager does."""
        _x11.XSetInputFocus(self.dpy, window, 2, 0)  # RevertToParent, CurrentTime
        _x11.XFlush(self.dpy)

    def move(self, x, y):
        _xtst.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        _x11.XFlush(self.dpy)

    def click(self, point=None, button=1, times=1, gap_ms=80):
        """Clicks `times` times at `point` (or where the pointer is), `gap_ms` apart."""
        if point is not None:
            self.move(*point)
        for time_ in range(times):
            if time_:
                time.sleep(gap_ms / 1000)
            _xtst.XTestFakeButtonEvent(self.dpy, button, True, 0)
            _xtst.XTestFakeButtonEvent(self.dpy, button, False, 0)
            _x11.XFlush(self.dpy)
