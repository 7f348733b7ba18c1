"""The actions that the typing test (test_typing.py) interleaves with typing, in the order they
run: each is a function of the running test, `t`, that does one thing the window offers around
the open page, the way the user does it, and waits until it is done."""
import harness


def resizer_point(t):
    """A point of the resizer beside the sidebar's header: WebKit takes a press on the resizer
    beside a tree row, once the pointer moves, for the start of a drag of that row."""
    x, _ = t.screen_point(".resizer")
    _, y = t.screen_point(".sidebar-header")
    return x, y


def resizer_press(t):
    t.xdo("mousemove", *resizer_point(t), "click", 1)
    t.wait_js("document.body.style.cursor === ''", "the resizer released")


def sidebar_width(t):
    return t.js("return document.querySelector('.sidebar-container').offsetWidth")


def resizer_drag(t):
    before = sidebar_width(t)
    x, y = resizer_point(t)
    t.xdo("mousemove", x, y, "mousedown", 1)
    try:
        for dx in (20, 40, 60, 80):
            t.xdo("mousemove", x + dx, y)
        harness.wait_for(lambda: sidebar_width(t) >= before + 70, what="the sidebar to widen")
    finally:
        t.xdo("mouseup", 1)
    t.wait_js("document.body.style.cursor === ''", "the resizer released")


def open_settings(t):
    t.click(".sidebar-settings-btn")
    t.wait_js("!!document.querySelector('.settings-modal')", "the settings dialog")


def settings_closed(t):
    t.wait_js("!document.querySelector('.settings-modal')", "the settings dialog to close")


def settings_open_close(t):
    open_settings(t)
    t.click(".settings-close-btn")
    settings_closed(t)


def theme(label):
    value = label.lower()

    def choose(t):
        open_settings(t)
        t.click(".theme-btn", label)
        t.wait_js("document.querySelector('.theme-btn.active').textContent === arguments[0]",
                  f"{label} marked", label)
        t.wait_db("SELECT value FROM settings WHERE key = 'theme'", value, f"theme {value} stored")
        t.keys("Escape")
        settings_closed(t)
    choose.__name__ = f"theme_{value}"
    return choose


def backup(t):
    folder = t.home.root / "backups"
    open_settings(t)
    t.click(".backup-dir-input")
    t.keys("ctrl+a")
    t.type(str(folder))
    t.click(".backup-select-btn")
    t.wait_js("(document.querySelector('.backup-message') || {}).textContent === "
              "'Backup directory saved'", "the path saved")
    t.click(".backup-btn")
    t.wait_js("(document.querySelector('.backup-message.success') || {}).textContent"
              "?.startsWith('Backup completed successfully at ')", "the backup to finish")
    assert any(folder.iterdir()), "no backup folder made"
    t.click(".settings-close-btn")
    settings_closed(t)


def search_shortcut(t):
    t.keys("ctrl+k")
    t.wait_js("document.activeElement === document.querySelector('.search-input')",
              "the search dialog")
    t.keys("Escape")
    t.wait_js("!document.querySelector('.search-modal')", "the search dialog to close")


def search_query(t):
    t.click(".sidebar-search-btn")
    t.wait_js("document.activeElement === document.querySelector('.search-input')",
              "the search dialog")
    t.type("Second")
    t.wait_js("[...document.querySelectorAll('.search-result-title')]"
              ".some((e) => e.textContent === 'Second page')", "the search result")
    t.click(".search-close-btn")
    t.wait_js("!document.querySelector('.search-modal')", "the search dialog to close")


def search_choose_open_page(t):
    t.keys("ctrl+k")
    t.wait_js("document.activeElement === document.querySelector('.search-input')",
              "the search dialog")
    t.type(t.title.split()[0])
    t.click(".search-result-title", t.title)
    t.wait_js("!document.querySelector('.search-modal')", "the search dialog to close")


def todo_view_and_back(t):
    t.click(".sidebar-menu-btn")
    t.wait_js("!!document.querySelector('.todo-container')", "the to-do view")
    t.click(".todo-new-input")
    t.type("buy milk")
    t.keys("Return")
    t.wait_db("SELECT count(*) FROM todos WHERE title = 'buy milk'", "1", "the to-do stored")
    t.open_page()


def other_page_and_back(t):
    t.click_tree_label(t.second["id"])
    harness.wait_for(lambda: (t.editor() or {}).get("title") == "Second page",
                     what="the second page")
    t.open_page()


def rename_field_focused(t):
    t.wait_js("document.activeElement === document.querySelector('.tree-node-edit-input')",
              "the rename field")


def create_page(t):
    t.click(".sidebar-action-btn", "+ New Page")
    rename_field_focused(t)
    t.type("Made page")
    t.keys("Return")
    t.wait_db("SELECT count(*) FROM pages WHERE title = 'Made page'", "1", "the new page")
    t.open_page()


def create_workspace(t):
    t.click(".sidebar-action-btn", "+ New Workspace")
    rename_field_focused(t)
    t.type("Made space")
    t.keys("Return")
    t.wait_db("SELECT count(*) FROM workspaces WHERE name = 'Made space'", "1",
              "the new workspace")


def rename_workspace(t):
    t.click(t.row(t.other_space["id"]) + " .tree-node-name", clicks=2)
    rename_field_focused(t)
    t.type("Renamed space")
    t.keys("Return")
    t.wait_db(f"SELECT name FROM workspaces WHERE id = '{t.other_space['id']}'",
              "Renamed space", "the workspace renamed")


def rename_other_page_and_back(t):
    # The double-click's first click opens the page, as any click on its name does.
    t.click(t.row(t.spare["id"]) + " .tree-node-name", clicks=2)
    rename_field_focused(t)
    t.type("Renamed spare")
    t.keys("Return")
    t.wait_db(f"SELECT title FROM pages WHERE id = '{t.spare['id']}'", "Renamed spare",
              "the other page renamed")
    t.open_page()


def rename_open_page(t):
    t.click(t.row(t.page["id"]) + " .tree-node-name", clicks=2)
    rename_field_focused(t)
    t.title = "Renamed typing page"
    t.type(t.title)
    t.keys("Return")
    harness.wait_for(lambda: (t.editor() or {}).get("title") == t.title,
                     what="the new title in the editor")
    t.wait_db(f"SELECT title FROM pages WHERE id = '{t.page['id']}'", t.title,
              "the open page renamed")


def edit_title(t):
    t.click(".editor-title")
    t.keys("End")
    t.type(" edited")
    t.title += " edited"
    t.wait_db(f"SELECT title FROM pages WHERE id = '{t.page['id']}'", t.title,
              "the edited title")


def collapse_workspace(t):
    t.click_tree_label(t.home_space["id"], expand=True)
    t.wait_js("!document.querySelector(arguments[0])", "the workspace collapsed",
              t.row(t.page["id"]))


def expand_workspace(t):
    t.click_tree_label(t.home_space["id"], expand=True)
    t.wait_js("!!document.querySelector(arguments[0])", "the workspace expanded",
              t.row(t.page["id"]))


def move_other_page(t):
    t.drag_row(t.spare["id"], t.other_space["id"])
    t.wait_db(f"SELECT workspace_id FROM pages WHERE id = '{t.spare['id']}'",
              t.other_space["id"], "the other page moved")


def move_open_page(t):
    t.drag_row(t.page["id"], t.other_space["id"])
    t.wait_db(f"SELECT workspace_id FROM pages WHERE id = '{t.page['id']}'",
              t.other_space["id"], "the open page moved")


def delete_other_page(t):
    t.hover_row_action(t.doomed["id"], "Delete")
    t.click(".confirm-btn.delete")
    t.wait_db(f"SELECT count(*) FROM pages WHERE id = '{t.doomed['id']}'", "0",
              "the other page deleted")


def width_toggle(wide):
    def toggle(t):
        t.click(".width-toggle-button")
        t.wait_js("document.querySelector('.editor-container-inner').classList.contains('wide')"
                  " === arguments[0]", "the width switched", wide)
    toggle.__name__ = "width_wide" if wide else "width_narrow"
    return toggle


def window_size(width, height):
    def resize(t):
        t.xdo("windowsize", "--sync", t.window, width, height)
        t.wait_js("window.innerWidth === arguments[0] && window.innerHeight === arguments[1]",
                  "the window's new size", width, height)
    resize.__name__ = f"window_{width}x{height}"
    return resize


def toolbar_bold(t):
    t.focus_editor_end()
    t.keys("ctrl+a")
    t.click('.toolbar-button[title="Bold (Ctrl+B)"]')
    t.wait_js("JSON.stringify(document.querySelector('.editor-content .ProseMirror').editor"
              ".getJSON()).includes('\"bold\"')", "the page in bold")


def slash_menu(t):
    t.focus_editor_end()
    t.type("/qu")
    t.wait_js("(document.querySelector('.slash-command-item.is-selected "
              ".slash-command-title') || {}).textContent === 'Quote'", "the slash menu")
    t.keys("Return")
    t.wait_js("!!document.querySelector('.editor-content .ProseMirror blockquote')",
              "the quote")


def delete_open_page_workspace(t):
    t.hover_row_action(t.other_space["id"], "Delete")
    t.click(".confirm-btn.delete")
    t.wait_db(f"SELECT count(*) FROM workspaces WHERE id = '{t.other_space['id']}'", "0",
              "the workspace deleted")


ACTIONS = [(action.__name__, action) for action in [
    resizer_press,
    resizer_drag,
    settings_open_close,
    theme("Dark"),
    theme("Light"),
    theme("System"),
    backup,
    search_shortcut,
    search_query,
    search_choose_open_page,
    todo_view_and_back,
    other_page_and_back,
    create_page,
    create_workspace,
    rename_workspace,
    rename_other_page_and_back,
    rename_open_page,
    edit_title,
    collapse_workspace,
    expand_workspace,
    move_other_page,
    move_open_page,
    delete_other_page,
    width_toggle(True),
    width_toggle(False),
    window_size(900, 650),
    window_size(1200, 800),
    toolbar_bold,
    slash_menu,
    delete_open_page_workspace,
]]
