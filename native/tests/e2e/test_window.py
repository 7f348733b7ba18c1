"""The real application window under Xvfb, driven through WebKitWebDriver: the embedded page,
the window's geometry, in-page drag and drop, navigation, links, the F1 key and the content
security policy. The command bridge has test_bridge.py, the shell's services test_services.py."""
import pathlib
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import harness  # noqa: E402


class WindowTest(harness.SharedWindowTestCase):
    def test_page_renders_and_answers_over_the_bridge(self):
        s = self.session
        self.assertTrue(s.execute("return location.href").startswith("quillmarsh://localhost/"))
        harness.wait_for(lambda: "1.0.3" in s.execute("return document.body.innerText"),
                         what="the version in the sidebar")
        shot = s.screenshot("shell-main-window.png")
        self.assertGreater(shot.stat().st_size, 10_000)  # a drawn page, not a blank frame
        # The style sheet and the module bundle were served as what they are.
        self.assertNotEqual(s.execute(
            "return getComputedStyle(document.querySelector('#root > *')).display"), "inline")
        self.assertEqual(s.invoke("get_app_version"), ("ok", "1.0.3"))
        self.assertEqual(s.invoke("no_such_command"), ("error", "Command `no_such_command` not found"))

    def test_window_size_and_minimum_size_hold(self):
        s = self.session

        def size():
            rect = s.window_rect()
            return (rect["width"], rect["height"])
        try:
            rect = s.window_rect()
            self.assertEqual((rect["width"], rect["height"]), (1200, 800))
            self.assertEqual((rect["x"], rect["y"]), (200, 100))  # centred on the 1600x1000 screen
            s.set_window_rect(width=500, height=400)
            harness.wait_for_value(size, (800, 600), what="the window at its minimum size")
            s.set_window_rect(width=1500, height=950)
            harness.wait_for_value(size, (1500, 950), what="the window at the size asked for")
        finally:
            s.set_window_rect(width=1200, height=800, x=200, y=100)
            harness.wait_for_value(lambda: s.window_rect(),
                                   {"x": 200, "y": 100, "width": 1200, "height": 800},
                                   what="the window back at its first place and size")

    def test_the_toolbar_scrolls_sideways_at_the_minimum_size(self):
        """At 800 by 600 the toolbar is wider than the editor: in WebKit too it keeps one row,
        starts at its first control and scrolls to its last, and a menu opened there stays in
        the window."""
        s = self.session
        page = s.call("create_page", {"title": "Narrow"})
        s.call("set_setting", {"key": "last_selected_page", "value": page["id"]})
        s.call("set_setting", {"key": "last_view", "value": "editor"})
        self.reload()
        harness.wait_for(lambda: s.execute("return !!document.querySelector('.editor-toolbar')"),
                         what="the editor's toolbar")
        try:
            s.set_window_rect(width=800, height=600)
            harness.wait_for_value(lambda: s.execute("return [innerWidth, innerHeight]"),
                                   [800, 600], what="the page at the window's minimum size")
            reach = s.execute("""
                const bar = document.querySelector(".editor-toolbar");
                const main = document.querySelector(".main-content").getBoundingClientRect();
                bar.scrollLeft = 0;
                const start = bar.children[0].getBoundingClientRect().left
                    - bar.getBoundingClientRect().left;
                const unreachable = [];
                for (const control of bar.children) {
                  if (control.classList.contains("toolbar-divider")) continue;
                  const button = control.matches("button") ? control : control.querySelector("button");
                  let box = button.getBoundingClientRect();
                  bar.scrollLeft += box.left - bar.getBoundingClientRect().left
                      - (bar.clientWidth - box.width) / 2;
                  box = button.getBoundingClientRect();
                  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
                  if (box.left < main.left || box.right > main.right || !button.contains(hit))
                    unreachable.push(button.title || button.textContent);
                }
                return { start, unreachable, rows: new Set([...bar.children].map(
                    (c) => Math.round(c.getBoundingClientRect().top))).size > 3 ? "wrapped" : "one",
                    scrolls: bar.scrollWidth > bar.clientWidth,
                    justify: getComputedStyle(bar).justifyContent };
            """)
            self.assertEqual(reach["unreachable"], [])
            self.assertTrue(reach["scrolls"])
            self.assertEqual(reach["rows"], "one")
            self.assertAlmostEqual(reach["start"], 8, delta=1)  # the padding, nothing cut off
            self.assertEqual(reach["justify"], "safe center")
            # The last control, scrolled into view just now, opens its menu inside the window.
            box = s.execute("""
                const r = document.querySelector(".toolbar-button[title='Date']").getBoundingClientRect();
                return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];""")
            s._request("POST", f"/session/{s.id}/actions", {"actions": [{
                "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                "actions": [{"type": "pointerMove", "x": box[0], "y": box[1], "origin": "viewport"},
                            {"type": "pointerDown", "button": 0},
                            {"type": "pointerUp", "button": 0}]}]})
            harness.wait_for(lambda: s.execute(
                "return !!document.querySelector('.date-dropdown-menu')"), what="the Date menu")
            menu = s.execute("""
                const r = document.querySelector(".date-dropdown-menu").getBoundingClientRect();
                return [r.left, r.top, r.right, r.bottom];""")
            self.assertTrue(menu[0] >= 0 and menu[1] >= 0 and menu[2] <= 800 and menu[3] <= 600,
                            f"the Date menu at {menu}")
        finally:
            s.set_window_rect(width=1200, height=800, x=200, y=100)
            harness.wait_for_value(lambda: s.window_rect(),
                                   {"x": 200, "y": 100, "width": 1200, "height": 800},
                                   what="the window back at its first place and size")

    def test_asset_keys_and_fallbacks_over_the_internal_scheme(self):
        s = self.session
        results = s.execute_async("""
            const done = arguments[arguments.length - 1];
            const paths = ["/", "/index.html", "/settings", "/deep/route", "/Index.html",
                           document.querySelector("script[type=module]").getAttribute("src")];
            Promise.all(paths.map(async (path) => {
              const response = await fetch(path);
              const body = await response.text();
              return [path, response.status, response.headers.get("content-type"),
                      body.length, body.includes('<div id="root">')];
            })).then(done, (e) => done(String(e)));
        """)
        by_path = {row[0]: row[1:] for row in results}
        index_length = by_path["/index.html"][2]
        for path in ("/", "/settings", "/deep/route", "/Index.html"):
            status, content_type, length, is_index = by_path[path]
            self.assertEqual((status, content_type, length, is_index),
                             (200, "text/html; charset=utf-8", index_length, True), path)
        script = [row for row in results if row[0].endswith(".js")][0]
        self.assertEqual(script[2], "text/javascript")
        self.assertGreater(script[3], 100_000)
        self.assertFalse(script[4])

    def test_navigation_away_from_the_app_is_refused(self):
        s = self.session
        # A navigation that WebKit is told to go on with asks the page's beforeunload handlers
        # at once. The navigation itself starts on a zero-delay timer set by the assignment, so
        # it runs before the timer set after it: its decision request reaches the shell before
        # that timer's bridge call, and the shell's answer to it comes back before the call's
        # answer. So once the call has answered, a navigation let through has shown itself.
        leaving = s.execute_async("""
            const done = arguments[arguments.length - 1];
            let leaving = false;
            window.addEventListener("beforeunload", () => { leaving = true; });
            location.href = "https://example.com/elsewhere";
            setTimeout(() => window.__QUILLMARSH_TRANSPORT__.invoke("get_app_version", "")
              .then(() => done(leaving), (e) => done(String(e))), 0);
        """)
        self.assertIs(leaving, False)
        self.assertTrue(s.execute("return location.href").startswith("quillmarsh://localhost/"))
        self.assertEqual(s.invoke("get_app_version"), ("ok", "1.0.3"))

    def test_links_print_the_address_and_only_web_addresses_open(self):
        s = self.session
        for href in ("https://example.com/from-link?q=1", "mailto:someone@example.com"):
            s.execute("""
                const a = document.createElement("a");
                a.href = arguments[0]; a.target = "_blank"; a.id = "test-link";
                a.textContent = "link"; a.style = "position:fixed;top:5px;left:600px;z-index:9999";
                document.body.appendChild(a);
            """, href)
            element = s._request("POST", f"/session/{s.id}/element",
                                 {"using": "css selector", "value": "#test-link"})
            element_id = next(iter(element.values()))
            s._request("POST", f"/session/{s.id}/element/{element_id}/click", {})
            s.execute("document.getElementById('test-link').remove()")
            harness.wait_for(lambda: f"NewWindowRequested: {href}" in s.stdout.snapshot(),
                             what=f"the line for {href}")
        s.execute("window.open('http://example.org/opened', '_blank')")
        harness.wait_for(lambda: "NewWindowRequested: http://example.org/opened" in s.stdout.snapshot(),
                         what="the window.open line")
        # The mail link was handled before window.open's request, and the shell hands each
        # address on to the system's launcher as its request comes: once window.open's address
        # is open, a mail link handed on wrongly has had its handler started as well. Once no
        # handler runs any more, every line they were to write is in the log.
        harness.wait_for(lambda: ["fake-browser", "http://example.org/opened"] in self.home.opened(),
                         what="the fake browser")
        harness.wait_for(lambda: not harness.running(self.home.open_handler),
                         what="the handlers to end")
        self.assertEqual(sorted(self.home.opened()),
                         [["fake-browser", "http://example.org/opened"],
                          ["fake-browser", "https://example.com/from-link?q=1"]])
        lines = [line for line in s.stdout.snapshot() if line.startswith("NewWindowRequested: ")]
        self.assertEqual(sorted(lines), sorted([
            "NewWindowRequested: https://example.com/from-link?q=1",
            "NewWindowRequested: mailto:someone@example.com",
            "NewWindowRequested: http://example.org/opened"]))  # one line per request
        self.assertEqual(s.invoke("plugin:window|get_all_windows"), ("ok", ["main"]))
        self.assertTrue(s.execute("return location.href").startswith("quillmarsh://localhost/"))

    def test_f1_is_consumed_and_other_keys_reach_the_page(self):
        s = self.session
        s.execute("""
            window.__keys = [];
            for (const kind of ["keydown", "keyup"])
              window.addEventListener(kind, (e) => window.__keys.push(kind + " " + e.key), true);
            window.__clicked = false;
            window.addEventListener("mousedown", () => { window.__clicked = true; }, true);
            document.activeElement && document.activeElement.blur();
        """)
        window = harness.find_window(self.x.display)
        harness.xdotool(self.x.display, "windowfocus", "--sync", window)
        harness.xdotool(self.x.display, "mousemove", 900, 500, "click", 1)
        # The view takes the keyboard focus as it hands the press on to the page.
        harness.wait_for(lambda: s.execute("return window.__clicked"), what="the click")
        harness.xdotool(self.x.display, "key", "F1")
        harness.xdotool(self.x.display, "key", "F2")
        harness.wait_for(lambda: "keyup F2" in s.execute("return window.__keys"), what="F2")
        # The F1 copies are put into GDK's event queue while the typed F1 is handled, so before
        # F2's release is handled; F3, typed only now, queues behind them, and the view hands
        # keys on to the page in order. Once F3 is in, a copy let through would be in too.
        harness.xdotool(self.x.display, "key", "F3")
        harness.wait_for(lambda: "keyup F3" in s.execute("return window.__keys"), what="F3")
        keys = s.execute("return window.__keys")
        self.assertIn("keydown F2", keys)
        self.assertNotIn("keydown F1", keys)
        self.assertNotIn("keyup F1", keys)

    def test_dragging_a_tree_item_moves_it(self):
        s = self.session
        workspace = s.call("create_workspace", {"name": "Drop target"})
        page = s.call("create_page", {"title": "Dragged page"})
        self.reload()
        harness.wait_for(lambda: s.execute(
            "return document.querySelectorAll('[data-node-id]').length >= 2"), what="the tree")

        def centre(node_id):
            return s.execute("""
                const el = [...document.querySelectorAll('[data-node-id]')]
                  .find((e) => e.getAttribute('data-node-id') === arguments[0]);
                el.scrollIntoView({block: 'center'});
                const r = el.getBoundingClientRect();
                return [r.left + r.width / 2, r.top + r.height / 2];
            """, node_id)

        rect = s.window_rect()
        (px, py), (wx, wy) = centre(page["id"]), centre(workspace["id"])
        origin_x, origin_y = rect["x"], rect["y"]
        start = (int(origin_x + px), int(origin_y + py))
        end = (int(origin_x + wx), int(origin_y + wy))
        window = harness.find_window(self.x.display)
        harness.xdotool(self.x.display, "windowfocus", "--sync", window)
        harness.drag_to_row(s, self.x.display, start, end, workspace["id"])

        def moved():
            return harness.sqlite(self.home.db_file,
                                  f"SELECT workspace_id FROM pages WHERE id = '{page['id']}'") \
                == workspace["id"]
        harness.wait_for(moved, timeout=10, what="the page to move into the workspace")

    def test_files_dragged_in_from_outside_are_refused(self):
        s = self.session
        dropped = self.home.root / "dropped.txt"
        dropped.write_text("dropped")
        s.execute("""
            window.__dragEvents = [];
            for (const kind of ["dragenter", "dragover", "drop"])
              document.addEventListener(kind, (e) => window.__dragEvents.push(kind), true);
        """)
        env = self.home.env(self.x.display)
        source = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_source.py"), dropped.as_uri()],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        events = harness.OutputReader(source.stdout)
        try:
            harness.wait_for(lambda: "ready" in events.snapshot(), what="the drag source")
            source_window = harness.find_window(self.x.display, title="Drag source")
            harness.xdotool(self.x.display, "windowfocus", "--sync", source_window)
            start, end = (90, 45), (800, 500)
            harness.xdotool(self.x.display, "mousemove", *start)
            harness.xdotool(self.x.display, "mousedown", 1)
            # Past GTK's drag threshold the source starts its drag, taking the pointer first.
            harness.xdotool(self.x.display, "mousemove", start[0] + 20, start[1] + 20)
            harness.wait_for(lambda: "drag-begin" in events.snapshot(), what="the drag to begin")
            for i in range(1, 16):
                harness.xdotool(self.x.display, "mousemove",
                                start[0] + 20 + (end[0] - start[0] - 20) * i // 15,
                                start[1] + 20 + (end[1] - start[1] - 20) * i // 15)
            harness.xdotool(self.x.display, "mouseup", 1)
            harness.wait_for(lambda: "drag-end" in events.snapshot(), what="the drag to end")
        finally:
            source.terminate()
            source.wait(5)
        self.assertIn("drag-begin", events.snapshot())
        self.assertNotIn("drag-data-get", events.snapshot())  # nobody took the file
        self.assertEqual(s.execute("return window.__dragEvents"), [])
        self.assertTrue(s.execute("return location.href").startswith("quillmarsh://localhost/"))

    def test_the_content_security_policy_refuses_inline_script_and_eval(self):
        s = self.session
        image_server = harness.PngServer()
        try:
            results = s.execute_async("""
                const [imageUrl, done] = arguments;
                window.__violations = [];
                document.addEventListener("securitypolicyviolation",
                                          (e) => window.__violations.push(e.violatedDirective));
                const loads = (src) => new Promise((resolve) => {
                  const image = new Image();
                  image.onload = () => resolve(image.naturalWidth > 0);
                  image.onerror = () => resolve(false);
                  image.src = src;
                });
                (async () => {
                  window.__inlineRan = false;
                  const script = document.createElement("script");
                  script.textContent = "window.__inlineRan = true";
                  document.body.appendChild(script);
                  let evalResult;
                  try { evalResult = eval("1 + 1"); } catch (e) { evalResult = e.name; }
                  let functionResult;
                  try { functionResult = new Function("return 2")(); } catch (e) { functionResult = e.name; }
                  // A frame's own script could reach the page's transport; it must not run.
                  window.__frameRan = false;
                  const frame = document.createElement("iframe");
                  frame.srcdoc = "<script>parent.__frameRan = true<\/script>";
                  const loaded = new Promise((resolve) => frame.addEventListener("load", resolve));
                  document.body.appendChild(frame);
                  await loaded;
                  frame.remove();
                  const byUrl = await loads(imageUrl);
                  const byData = await loads("data:image/gif;base64,R0lGODlhAQABAAAAACwAAAAAAQABAAA=");
                  return { inline: window.__inlineRan, frame: window.__frameRan, evalResult,
                           functionResult, byUrl, byData };
                })().then(done, (e) => done(String(e)));
            """, image_server.url)
        finally:
            image_server.stop()
        self.assertEqual(results["inline"], False)
        self.assertEqual(results["frame"], False)
        self.assertEqual(results["evalResult"], "EvalError")
        self.assertEqual(results["functionResult"], "EvalError")
        # Each refusal is reported to the page, as a task of its own.
        harness.wait_for(lambda: {"script-src-elem", "script-src"} <= set(
            s.execute("return window.__violations")), what="the policy violation reports")
        self.assertEqual(results["byUrl"], True)
        self.assertEqual(results["byData"], True)
        # The page itself still runs and answers over the bridge.
        self.assertEqual(s.invoke("get_app_version"), ("ok", "1.0.3"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
