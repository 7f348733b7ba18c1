"""The command bridge in the real application window under Xvfb, driven through WebKitWebDriver:
calls of the page that reach the database file, records as the bridge writes them, big lists
answered in parts, and only the app's own page heard."""
import json
import pathlib
import sqlite3
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import harness  # noqa: E402


class BridgeTest(harness.SharedWindowTestCase):
    def test_a_page_created_through_the_bridge_is_in_the_database_file(self):
        page = self.session.call("create_page", {"title": "From the bridge"})
        self.assertEqual(page["title"], "From the bridge")
        stored = harness.sqlite(self.home.db_file,
                                f"SELECT title FROM pages WHERE id = '{page['id']}'")
        self.assertEqual(stored, "From the bridge")
        # A failing command rejects with its own text.
        kind, text = self.session.invoke("create_page", {"title": None})
        self.assertEqual(kind, "error")
        self.assertIn("title", text)

    def test_records_reach_the_page_as_the_bridge_wrote_them(self):
        # Texts that JSON must escape, text outside ASCII and a big content arrive unchanged,
        # with their keys in the record's own order.
        title = 'Say "hi" \\ \t\n\x01 ☃ \u2028 𝄞 </script>'
        content = json.dumps({"type": "doc", "content": [
            {"type": "paragraph", "content": [{"type": "text", "text": "x" * 300_000}]}]})
        page = self.session.call("create_page", {"title": title, "content": content})
        listed = self.session.execute_async("""
            const [id, done] = arguments;
            window.__QUILLMARSH_TRANSPORT__.invoke("get_pages", "{}").then((pages) => {
              const page = pages.find((p) => p.id === id);
              done([Object.keys(page), page.title, page.content, page.workspace_id]);
            }, (error) => done(String(error)));
        """, page["id"])
        self.assertEqual(listed, [["id", "title", "content", "workspace_id", "parent_page_id",
                                   "position", "created_at", "updated_at"],
                                  title, content, None])

    def test_a_big_list_of_records_arrives_whole_through_its_parts(self):
        # Over 2 MiB of pages: the reply is carried in parts, which the page's side of the
        # bridge asks for and joins; the value holds every one of the store's matching rows.
        for n in range(4):
            content = json.dumps({"type": "doc", "content": [{"type": "paragraph", "content": [
                {"type": "text", "text": f"part {n} }},{{\"id\":" + "z" * 700_000}]}]})
            self.session.call("create_page", {"title": f'Big {n} }},{{"id":', "content": content})
        listed = self.session.execute_async("""
            const done = arguments[arguments.length - 1];
            const handler = window.webkit.messageHandlers.quillmarsh;
            const post = handler.postMessage;
            let parts = 0;
            handler.postMessage = function (message) {
              if ("part" in message) parts++;
              return post.call(this, message);
            };
            window.__QUILLMARSH_TRANSPORT__.invoke("search_pages", '{"query":"z"}').then(
              (pages) => done([parts, pages.map((p) => [p.id, p.title, p.content])]),
              (error) => done(String(error))).finally(() => { handler.postMessage = post; });
        """)
        stored = sqlite3.connect(f"file:{self.home.db_file}?mode=ro", uri=True).execute(
            "SELECT id, title, content FROM pages WHERE LOWER(title) LIKE '%z%' OR "
            "LOWER(content) LIKE '%z%' ORDER BY updated_at DESC").fetchall()
        self.assertGreaterEqual(listed[0], 1)
        self.assertEqual(sorted(tuple(row) for row in listed[1]), sorted(stored))
        # Answers settle in the order of the calls, as the native side answers them: a small
        # answer does not overtake the reply in parts before it, nor does a failure.
        order = self.session.execute_async("""
            const done = arguments[arguments.length - 1];
            const transport = window.__QUILLMARSH_TRANSPORT__;
            const settled = [];
            const note = (name) => () => settled.push(name);
            Promise.all([
              transport.invoke("search_pages", '{"query":"z"}').then(note("big")),
              transport.invoke("get_app_version").then(note("small")),
              transport.invoke("no_such_command").catch(note("failed")),
            ]).then(() => done(settled), (error) => done(String(error)));
        """)
        self.assertEqual(order, ["big", "small", "failed"])
        # The parts are asked for by the page's own side of the bridge alone.
        refused = self.session.execute_async("""
            const done = arguments[arguments.length - 1];
            window.webkit.messageHandlers.quillmarsh.postMessage({ part: 1, index: 1 })
              .then((v) => done(["ok", v]), (e) => done(["error", e.message]));
        """)
        self.assertEqual(refused,
                         ["error", "Calls are accepted only from the application's own page"])

    def test_many_big_replies_at_once_all_arrive_and_a_reload_forgets_their_parts(self):
        # Three pages of 1.2 MB: a search for them is carried in three parts.
        for n in range(3):
            content = json.dumps({"type": "doc", "content": [{"type": "paragraph", "content": [
                {"type": "text", "text": f"many {n} " + "q" * 1_200_000}]}]})
            self.session.call("create_page", {"title": f"Many {n}", "content": content})
        # Six at once, as a search typed quickly sends them: every one arrives whole, each
        # through its parts, although all six are kept before the page asks for any part.
        listed = self.session.execute_async("""
            const done = arguments[arguments.length - 1];
            const handler = window.webkit.messageHandlers.quillmarsh;
            const post = handler.postMessage;
            const asked = new Set();
            handler.postMessage = function (message) {
              if ("part" in message) asked.add(message.part);
              return post.call(this, message);
            };
            const transport = window.__QUILLMARSH_TRANSPORT__;
            Promise.all(Array.from({ length: 6 },
                                   () => transport.invoke("search_pages", '{"query":"qqqq"}')))
              .then((lists) => done([asked.size, lists.map((pages) => pages.map((p) => p.title))]),
                    (error) => done(String(error)))
              .finally(() => { handler.postMessage = post; });
        """)
        self.assertEqual(listed[0], 6)
        self.assertEqual([sorted(titles) for titles in listed[1]],
                         [["Many 0", "Many 1", "Many 2"]] * 6)

        # A reply whose parts the page has not all fetched when it reloads: the new page cannot
        # fetch what is left of it. (The page's own requests for the parts are held back here,
        # and one is made by hand to show that such a request is served until then.)
        held = self.session.execute_async("""
            const done = arguments[arguments.length - 1];
            const handler = window.webkit.messageHandlers.quillmarsh;
            const post = handler.postMessage;
            let secret;
            handler.postMessage = function (message) {
              if (!("part" in message)) {
                secret = message.secret;
                return post.call(this, message);
              }
              if (message.index === 1) {
                post.call(this, { secret, part: message.part, index: 1 }).then(
                  (text) => done([secret, message.part, JSON.parse(text).length]),
                  (error) => done(String(error)));
              }
              return new Promise(() => {});
            };
            window.__QUILLMARSH_TRANSPORT__.invoke("search_pages", '{"query":"qqqq"}');
        """)
        self.assertIsInstance(held, list, held)
        secret, part, records = held
        self.assertEqual(records, 1)
        self.reload()
        after = self.session.execute_async("""
            const [secret, part, done] = arguments;
            window.webkit.messageHandlers.quillmarsh.postMessage({ secret, part, index: 2 })
              .then((v) => done(["ok", typeof v]), (e) => done(["error", e.message]));
        """, secret, part)
        self.assertEqual(after, ["error", "The rest of the command's result is no longer available"])
        self.assertEqual(self.session.invoke("get_app_version"), ("ok", "1.0.3"))

    def test_only_the_apps_own_page_is_heard(self):
        s = self.session
        results = s.execute_async("""
            const done = arguments[arguments.length - 1];
            const ask = (handler) => handler.postMessage({ command: "get_app_version", args: "" })
              .then((v) => ["ok", v], (e) => ["error", e.message]);
            (async () => {
              const fromTop = await ask(window.webkit.messageHandlers.quillmarsh);
              const frame = document.createElement("iframe");
              frame.srcdoc = "<p>inner</p>";
              const loaded = new Promise((resolve) => frame.addEventListener("load", resolve));
              document.body.appendChild(frame);
              await loaded;
              const inner = frame.contentWindow;
              const fromFrame = await ask(inner.webkit.messageHandlers.quillmarsh);
              const frameHasTransport = "__QUILLMARSH_TRANSPORT__" in inner;
              frame.remove();
              return [fromTop, fromFrame, frameHasTransport];
            })().then(done, (e) => done(String(e)));
        """)
        refused = ["error", "Calls are accepted only from the application's own page"]
        self.assertEqual(results, [refused, refused, False])
        # Nor does the page answer the question asked before the window closes to anyone but
        # the shell.
        asked = s.execute_async("""
            const done = arguments[arguments.length - 1];
            window.__QUILLMARSH_ASK_CLOSE__("not the secret")
              .then((v) => done(["ok", v]), (e) => done(["error", e.message]));
        """)
        self.assertEqual(asked, refused)
        self.assertEqual(s.invoke("get_app_version"), ("ok", "1.0.3"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
