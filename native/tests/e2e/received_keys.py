"""The keys that the page has received and handed on, known even after the program was killed.

A keydown listener, installed through WebDriver ahead of the page's own handlers, sends the
keys received so far to the store as a setting of their own, through the same bridge and the
same command queue as the page's saves, before the page handles the key. The queue stores the
calls one at a time in the order the page made them, so once the setting holds a key, every
save that the page sent before that key's keydown is stored too. Keys that the X server, the
shell or WebKit still held when the process died never reached the page, and keys whose turn in
the queue had not come are not in it: how many those are depends on the machine's speed, not on
the program.
"""

import harness

LISTEN = """
const [key] = arguments;
const transport = window.__QUILLMARSH_TRANSPORT__;
let received = '';
window.addEventListener('keydown', (event) => {
  if (event.key.length !== 1) return;
  received += event.key;
  transport.invoke('set_setting', JSON.stringify({key, value: received})).catch(() => {});
}, true);
"""


class ReceivedKeys:
    """Records, from now on, the keys that the page of `session` receives, in setting `key` of
    the store of `home`."""

    def __init__(self, session, home, key):
        self.home = home
        self.key = key
        session.execute(LISTEN, key)

    def text(self):
        """The keys received and stored so far, in the order the page received them."""
        return harness.sqlite(self.home.db_file,
                              f"SELECT value FROM settings WHERE key = '{self.key}'")
