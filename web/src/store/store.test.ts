// The store's actions against a fake command bridge: what each one sends, what the state holds
// after a reply and after a failure, and the restore rules of loadSettings.
import { beforeEach, describe, expect, onTestFinished, test, vi } from "vitest";
import { invoke, useAppStore, type AppState, type Todo } from ".";
import { flush, installFakeTransport, resetStore } from "../../tests/fakeTransport";
import { page, todo, workspace } from "../../tests/records";

let transport: ReturnType<typeof installFakeTransport>;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  resetStore();
  transport = installFakeTransport();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

const state = () => useAppStore.getState();

describe("invoke", () => {
  test("sends arguments as JSON: undefined keys vanish, null stays, none gives {}", async () => {
    await invoke("a", { x: undefined, y: null, z: 1 });
    await invoke("b");
    expect(transport.calls.map((c) => [c.command, c.argsJson])).toEqual([
      ["a", '{"y":null,"z":1}'],
      ["b", "{}"],
    ]);
  });

  test("resolves with the result and rejects with the error text itself", async () => {
    transport.on("ok", { id: "1" });
    transport.fail("bad", "FOREIGN KEY constraint failed");
    await expect(invoke("ok")).resolves.toEqual({ id: "1" });
    await expect(invoke("bad")).rejects.toBe("FOREIGN KEY constraint failed");
  });

  test("rejects plainly when no transport is installed", async () => {
    delete window.__QUILLMARSH_TRANSPORT__;
    await expect(invoke("get_todos")).rejects.toMatch(/transport/);
  });
});

// One row per action: the call, what it sends, the reply, the state after the reply, and
// either the console text it logs on failure or "throws" when the failure is not caught.
interface Row {
  name: string;
  before?: Partial<AppState>;
  act: (s: AppState) => Promise<unknown> | void;
  command: string;
  argsJson: string;
  reply?: unknown;
  after: Partial<AppState>;
  onFailure: { log: string; state: Partial<AppState> } | "throws";
}

const rows: Row[] = [
  {
    name: "loadWorkspaces",
    act: (s) => s.loadWorkspaces(),
    command: "get_workspaces",
    argsJson: "{}",
    reply: [workspace("w1")],
    after: { workspaces: [workspace("w1")] },
    onFailure: { log: "Failed to load workspaces:", state: { workspaces: [] } },
  },
  {
    name: "loadPages without a workspace",
    act: (s) => s.loadPages(),
    command: "get_pages",
    argsJson: "{}",
    reply: [page("p1"), page("p2")],
    after: { pages: [page("p1"), page("p2")] },
    onFailure: { log: "Failed to load pages:", state: { pages: [] } },
  },
  {
    name: "createWorkspace with no icon",
    before: { workspaces: [workspace("w0")] },
    act: (s) => s.createWorkspace("Untitled"),
    command: "create_workspace",
    argsJson: '{"name":"Untitled"}',
    reply: workspace("w1", { name: "Untitled" }),
    after: { workspaces: [workspace("w0"), workspace("w1", { name: "Untitled" })] },
    onFailure: "throws",
  },
  {
    name: "updateWorkspace",
    before: { workspaces: [workspace("w0"), workspace("w1")] },
    act: (s) =>
      s.updateWorkspace(
        workspace("w1", { name: "Renamed", icon: "📁", parent_id: "w0", position: 3 }),
      ),
    command: "update_workspace",
    argsJson: '{"id":"w1","name":"Renamed","icon":"📁","parentId":"w0","position":3}',
    after: {
      workspaces: [
        workspace("w0"),
        workspace("w1", { name: "Renamed", icon: "📁", parent_id: "w0", position: 3 }),
      ],
    },
    onFailure: "throws",
  },
  {
    name: "deleteWorkspace keeps its pages, at the top level",
    before: {
      workspaces: [workspace("w0"), workspace("w1")],
      pages: [page("p1", { workspace_id: "w1" }), page("p2", { workspace_id: "w0" })],
    },
    act: (s) => s.deleteWorkspace("w1"),
    command: "delete_workspace",
    argsJson: '{"id":"w1"}',
    after: {
      workspaces: [workspace("w0")],
      pages: [page("p1", { workspace_id: null }), page("p2", { workspace_id: "w0" })],
    },
    onFailure: "throws",
  },
  {
    name: "createPage with a workspace and no parent",
    act: (s) => s.createPage("Untitled", "w1"),
    command: "create_page",
    argsJson: '{"title":"Untitled","workspaceId":"w1"}',
    reply: page("p9", { title: "Untitled", workspace_id: "w1" }),
    after: { pages: [page("p9", { title: "Untitled", workspace_id: "w1" })] },
    onFailure: "throws",
  },
  {
    name: "deletePage of the selected page",
    before: { pages: [page("p1"), page("p2")], selectedPageId: "p2" },
    act: (s) => s.deletePage("p2"),
    command: "delete_page",
    argsJson: '{"id":"p2"}',
    after: { pages: [page("p1")], selectedPageId: null },
    onFailure: "throws",
  },
  {
    name: "deletePage of another page",
    before: { pages: [page("p1"), page("p2")], selectedPageId: "p1" },
    act: (s) => s.deletePage("p2"),
    command: "delete_page",
    argsJson: '{"id":"p2"}',
    after: { pages: [page("p1")], selectedPageId: "p1" },
    onFailure: "throws",
  },
  {
    name: "search sends the query untrimmed",
    act: (s) => s.search("  word "),
    command: "search_pages",
    argsJson: '{"query":"  word "}',
    reply: [page("p1")],
    after: { searchQuery: "  word ", searchResults: [page("p1")] },
    onFailure: { log: "Search failed:", state: { searchQuery: "  word ", searchResults: [] } },
  },
  {
    name: "saveSetting of a new key appends it",
    before: { settings: [{ key: "theme", value: "dark" }] },
    act: (s) => s.saveSetting("backup_x", "1"),
    command: "set_setting",
    argsJson: '{"key":"backup_x","value":"1"}',
    after: {
      settings: [
        { key: "theme", value: "dark" },
        { key: "backup_x", value: "1" },
      ],
    },
    onFailure: {
      log: "Failed to save setting:",
      state: { settings: [{ key: "theme", value: "dark" }] },
    },
  },
  {
    name: "saveSetting of a known key replaces it in place",
    before: {
      settings: [
        { key: "theme", value: "dark" },
        { key: "last_view", value: "todo" },
      ],
    },
    act: (s) => s.saveSetting("theme", "light"),
    command: "set_setting",
    argsJson: '{"key":"theme","value":"light"}',
    after: {
      settings: [
        { key: "theme", value: "light" },
        { key: "last_view", value: "todo" },
      ],
    },
    onFailure: {
      log: "Failed to save setting:",
      state: {
        settings: [
          { key: "theme", value: "dark" },
          { key: "last_view", value: "todo" },
        ],
      },
    },
  },
  {
    name: "loadTodos",
    act: (s) => s.loadTodos(),
    command: "get_todos",
    argsJson: "{}",
    reply: [todo("t1")],
    after: { todos: [todo("t1")] },
    onFailure: { log: "Failed to load todos:", state: { todos: [] } },
  },
  {
    name: "createTodo with no due date and no tags",
    act: (s) => s.createTodo("Buy milk"),
    command: "create_todo",
    argsJson: '{"title":"Buy milk","dueDate":null,"tags":[]}',
    reply: todo("t1", { title: "Buy milk" }),
    after: { todos: [todo("t1", { title: "Buy milk" })] },
    onFailure: "throws",
  },
  {
    name: "createTodo with an empty due date and tags",
    act: (s) => s.createTodo("Call", "", ["home", " x "]),
    command: "create_todo",
    argsJson: '{"title":"Call","dueDate":null,"tags":["home"," x "]}',
    reply: todo("t2", { tags: ["home", "x"] }),
    after: { todos: [todo("t2", { tags: ["home", "x"] })] },
    onFailure: "throws",
  },
  {
    name: "deleteTodo",
    before: { todos: [todo("t1"), todo("t2")] },
    act: (s) => s.deleteTodo("t1"),
    command: "delete_todo",
    argsJson: '{"id":"t1"}',
    after: { todos: [todo("t2")] },
    onFailure: "throws",
  },
];

describe.each(rows)("$name", (row) => {
  test("sends its command and applies the reply", async () => {
    useAppStore.setState(row.before ?? {});
    transport.on(row.command, row.reply ?? null);
    await row.act(state());
    expect(transport.calls.map((c) => [c.command, c.argsJson])).toEqual([
      [row.command, row.argsJson],
    ]);
    expect(state()).toMatchObject(row.after);
    expect(consoleError).not.toHaveBeenCalled();
  });

  test("on failure", async () => {
    useAppStore.setState(row.before ?? {});
    transport.fail(row.command, "disk I/O error");
    const before = state();
    const result = row.act(state());
    if (row.onFailure === "throws") {
      await expect(result).rejects.toBe("disk I/O error");
      for (const key of ["workspaces", "pages", "todos", "selectedPageId"] as const) {
        expect(state()[key]).toBe(before[key]);
      }
    } else {
      await expect(result).resolves.toBeUndefined();
      expect(consoleError).toHaveBeenCalledWith(row.onFailure.log, "disk I/O error");
      expect(state()).toMatchObject(row.onFailure.state);
    }
  });
});

describe("edits change the store at once and stay when the command fails", () => {
  test("updatePage replaces the page before sending, keeps it on failure", async () => {
    const other = page("p2");
    useAppStore.setState({ pages: [page("p1"), other] });
    transport.fail("update_page", "database is locked");
    const edited = page("p1", {
      title: "New",
      content: '{"type":"doc"}',
      workspace_id: "w",
      parent_page_id: "p0",
      position: 2,
    });
    const pending = state().updatePage(edited);
    expect(state().pages[0]).toBe(edited);
    expect(state().pages[1]).toBe(other);
    await pending;
    expect(transport.calls[0].argsJson).toBe(
      '{"id":"p1","title":"New","content":"{\\"type\\":\\"doc\\"}","workspaceId":"w","parentPageId":"p0","position":2}',
    );
    expect(state().pages[0]).toBe(edited);
    expect(consoleError).toHaveBeenCalledWith("Failed to save page:", "database is locked");
  });

  test("updateTodo stamps the page's clock, sends [] for absent tags, keeps it on failure", async () => {
    useAppStore.setState({ todos: [todo("t1")] });
    transport.fail("update_todo", "boom");
    const { tags: _dropped, ...noTags } = todo("t1", {
      title: "Edited",
      completed: true,
      due_date: "2025-02-03",
      position: 4,
    });
    const pending = state().updateTodo(noTags as Todo);
    const local = state().todos[0];
    expect(local).toMatchObject({ title: "Edited", completed: true });
    expect(local.tags).toBeUndefined();
    expect(local.updated_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    await pending;
    expect(transport.calls[0].argsJson).toBe(
      '{"id":"t1","title":"Edited","completed":true,"position":4,"dueDate":"2025-02-03","tags":[]}',
    );
    expect(state().todos[0]).toBe(local);
    expect(consoleError).toHaveBeenCalledWith("Failed to update todo:", "boom");
  });

  test("a reply is applied to the state of its arrival, not of the call", async () => {
    let release!: (value: unknown) => void;
    transport.on("create_page", () => new Promise((resolve) => (release = resolve)));
    useAppStore.setState({ pages: [page("p1")] });
    const pending = state().createPage("Later");
    state().updatePage(page("p1", { title: "Edited meanwhile" }));
    release(page("p2"));
    await pending;
    expect(state().pages.map((p) => p.title)).toEqual(["Edited meanwhile", "Page p2"]);
  });
});

describe("view actions", () => {
  test("selectPage sets at once and starts both saves in order without waiting", async () => {
    useAppStore.setState({ currentView: "todo" });
    state().selectPage("p7");
    expect(state()).toMatchObject({ selectedPageId: "p7", currentView: "editor" });
    expect(transport.calls.map((c) => c.argsJson)).toEqual([
      '{"key":"last_selected_page","value":"p7"}',
      '{"key":"last_view","value":"editor"}',
    ]);
    await flush();
    expect(state().settings).toEqual([
      { key: "last_selected_page", value: "p7" },
      { key: "last_view", value: "editor" },
    ]);
  });

  test("selectPage with null saves nothing", () => {
    useAppStore.setState({ selectedPageId: "p1", currentView: "todo" });
    state().selectPage(null);
    expect(state()).toMatchObject({ selectedPageId: null, currentView: "editor" });
    expect(transport.calls).toEqual([]);
  });

  test.each([
    ["todo", null],
    ["editor", "p1"],
  ] as const)(
    "setCurrentView(%s) leaves selectedPageId %s and saves last_view",
    (view, selected) => {
      useAppStore.setState({ selectedPageId: "p1" });
      state().setCurrentView(view);
      expect(state()).toMatchObject({ currentView: view, selectedPageId: selected });
      expect(transport.calls[0].argsJson).toBe(`{"key":"last_view","value":"${view}"}`);
    },
  );

  test("setTheme changes the theme even when saving fails", async () => {
    transport.fail("set_setting", "readonly database");
    state().setTheme("dark");
    expect(state().theme).toBe("dark");
    await flush();
    expect(consoleError).toHaveBeenCalledWith("Failed to save setting:", "readonly database");
  });

  test("search of spaces only empties the results and calls nothing", async () => {
    useAppStore.setState({ searchResults: [page("p1")] });
    await state().search("   ");
    expect(state()).toMatchObject({ searchQuery: "   ", searchResults: [] });
    expect(transport.calls).toEqual([]);
  });

  test("search replies are applied in the order they arrive", async () => {
    const releases: Record<string, (value: unknown) => void> = {};
    transport.on(
      "search_pages",
      (args: Record<string, unknown>) =>
        new Promise((resolve) => (releases[String(args.query)] = resolve)),
    );
    const first = state().search("a");
    const second = state().search("ab");
    releases["ab"]([page("ab")]);
    await second;
    releases["a"]([page("a")]);
    await first;
    expect(state().searchQuery).toBe("ab");
    expect(state().searchResults).toEqual([page("a")]);
  });

  test("a search reply that arrives after the dialog closed shows nowhere", async () => {
    let release!: (value: unknown) => void;
    transport.on("search_pages", () => new Promise((resolve) => (release = resolve)));
    state().openSearch();
    const late = state().search("word");
    state().closeSearch();
    state().openSearch();
    release([page("p1")]);
    await late;
    expect(state()).toMatchObject({ isSearchOpen: true, searchQuery: "", searchResults: [] });
  });

  test("dialog flags, sidebar width and the URL dialog state", () => {
    const s = state();
    s.openSearch();
    s.openSettings();
    s.setSidebarWidth(345);
    useAppStore.setState({ searchQuery: "x", searchResults: [page("p")] });
    expect(state()).toMatchObject({ isSearchOpen: true, isSettingsOpen: true, sidebarWidth: 345 });
    s.closeSearch();
    s.closeSettings();
    expect(state()).toMatchObject({
      isSearchOpen: false,
      searchQuery: "",
      searchResults: [],
      isSettingsOpen: false,
    });

    const context = { type: "toolbar", editor: {}, action: "setLink" } as never;
    s.openLinkModal(undefined, context);
    expect(state().modalState).toEqual({ type: "link", isOpen: true, defaultValue: "", context });
    s.openLinkModal("https://x", context);
    expect(state().modalState.defaultValue).toBe("https://x");
    s.openImageModal(context);
    expect(state().modalState).toEqual({ type: "image", isOpen: true, defaultValue: "", context });
    s.closeModal();
    expect(state().modalState).toEqual({
      type: null,
      isOpen: false,
      defaultValue: "",
      context: undefined,
    });
    expect(transport.calls).toEqual([]);
  });

  test("initial state", () => {
    expect(state()).toMatchObject({
      workspaces: [],
      pages: [],
      settings: [],
      todos: [],
      selectedPageId: null,
      currentView: "editor",
      sidebarWidth: 280,
      theme: "system",
      isSearchOpen: false,
      isSettingsOpen: false,
      searchQuery: "",
      searchResults: [],
      modalState: { type: null, isOpen: false, defaultValue: "" },
    });
  });
});

describe("loadSettings restores the last state", () => {
  const rowsOf = (pairs: Record<string, string>) =>
    Object.entries(pairs).map(([key, value]) => ({ key, value }));

  test.each([
    [
      "theme only",
      { theme: "dark" },
      { theme: "dark", currentView: "editor", selectedPageId: null },
    ],
    ["an unknown theme is kept as it is", { theme: "sepia" }, { theme: "sepia" }],
    [
      "todo view wins over the last page",
      { last_view: "todo", last_selected_page: "p1" },
      { currentView: "todo", selectedPageId: null },
    ],
    [
      "last page with the editor view",
      { last_view: "editor", last_selected_page: "p1" },
      { currentView: "editor", selectedPageId: "p1" },
    ],
    [
      "last page without a view row",
      { last_selected_page: "gone" },
      { currentView: "editor", selectedPageId: "gone" },
    ],
    [
      "an empty last page restores nothing",
      { last_selected_page: "" },
      { currentView: "editor", selectedPageId: null },
    ],
    ["no rows", {}, { theme: "system", currentView: "editor", selectedPageId: null }],
  ])("%s", async (_name, stored, expected) => {
    transport.on("get_all_settings", rowsOf(stored));
    await state().loadSettings();
    expect(state()).toMatchObject({ settings: rowsOf(stored), ...expected });
    expect(transport.calls.map((c) => c.command)).toEqual(["get_all_settings"]);
  });

  test("a failure logs and restores nothing", async () => {
    transport.fail("get_all_settings", "no such table: settings");
    await state().loadSettings();
    expect(consoleError).toHaveBeenCalledWith(
      "Failed to load settings:",
      "no such table: settings",
    );
    expect(state()).toMatchObject({ settings: [], theme: "system" });
  });
});

describe("failed saves", () => {
  const failed = () => state().saveFailures.map(({ record, error }) => [record, error]);
  const full = "database or disk is full";

  test("each record whose last save failed for a passing reason is sent again as it was", async () => {
    vi.useFakeTimers();
    try {
      useAppStore.setState({ pages: [page("p1"), page("p2")], todos: [todo("t1")] });
      for (const command of ["update_page", "update_todo", "set_setting"])
        transport.fail(command, full);
      await state().updateTodo(todo("t1", { completed: true }));
      state().setTheme("dark");
      await state().updatePage(page("p1", { content: "{}" }));
      await vi.advanceTimersByTimeAsync(0);
      expect(failed()).toEqual([
        ["todo:t1", full],
        ["setting:theme", full],
        ["page:p1", full],
      ]);

      for (const command of ["update_page", "update_todo", "set_setting"])
        transport.on(command, null);
      transport.calls.length = 0;
      await vi.advanceTimersByTimeAsync(1000);
      expect(transport.calls.map((c) => [c.command, c.args.id ?? c.args.key])).toEqual([
        ["update_todo", "t1"],
        ["set_setting", "theme"],
        ["update_page", "p1"],
      ]);
      expect(transport.calls[0].args).toMatchObject({ completed: true });
      expect(transport.calls[2].args).toMatchObject({ content: "{}" });
      expect(state().settings).toEqual([{ key: "theme", value: "dark" }]);
      expect(failed()).toEqual([]);
      // Each failure was logged once, when it happened; nothing is sent again after success.
      expect(consoleError).toHaveBeenCalledTimes(3);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(transport.calls).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  test("a resend never sends an older value over a newer save of the same record", async () => {
    transport.fail("set_setting", full);
    await state().saveSetting("theme", "dark");
    let release!: (value: unknown) => void;
    transport.on("set_setting", () => new Promise((resolve) => (release = resolve)));
    const newer = state().saveSetting("theme", "light");
    await state().updatePage(page("p1"));
    release(null);
    await newer;
    await flush();
    expect(
      transport.calls.filter((c) => c.command === "set_setting").map((c) => c.args.value),
    ).toEqual(["dark", "light"]);
    expect(state().settings).toEqual([{ key: "theme", value: "light" }]);
    expect(failed()).toEqual([]);
  });

  test("a late reply to an older save does not undo what a newer one's reply decided", async () => {
    let rejectOld!: (error: Error) => void;
    transport.on("update_page", () => new Promise((_resolve, reject) => (rejectOld = reject)));
    const older = state().updatePage(page("p1", { title: "A" }));
    transport.on("update_page", null);
    await state().updatePage(page("p1", { title: "AB" }));
    rejectOld(new Error(full));
    await older;
    expect(consoleError).toHaveBeenCalledWith("Failed to save page:", full);
    expect(failed()).toEqual([]);
  });

  test("a lasting refusal stays in the notice and is never sent again", async () => {
    const foreignKey = "FOREIGN KEY constraint failed";
    transport.fail("update_page", foreignKey);
    await state().updatePage(page("p1", { workspace_id: "gone" }));
    transport.on("update_todo", null);
    for (const title of ["a", "b", "c"]) await state().updateTodo(todo("t1", { title }));
    await flush();
    expect(transport.calls.filter((c) => c.command === "update_page")).toHaveLength(1);
    expect(failed()).toEqual([["page:p1", foreignKey]]);
  });

  test("a failure that can pass is sent again after a pause that grows to 30 s, until it succeeds", async () => {
    vi.useFakeTimers();
    try {
      transport.fail("update_page", "database is locked");
      const start = Date.now();
      const sentAt: number[] = [];
      transport.on("update_page", () => {
        sentAt.push(Date.now() - start);
        if (sentAt.length < 8) throw new Error("database is locked");
        return null;
      });
      await state().updatePage(page("p1"));
      // Other saves succeeding meanwhile do not hurry it.
      transport.on("update_todo", null);
      await state().updateTodo(todo("t1", { title: "a" }));
      await vi.advanceTimersByTimeAsync(59_999);
      expect(sentAt).toEqual([0, 1000, 3000, 7000, 15000, 31000]);
      expect(failed()).toEqual([["page:p1", "database is locked"]]);
      await vi.advanceTimersByTimeAsync(31_001);
      expect(sentAt).toEqual([0, 1000, 3000, 7000, 15000, 31000, 61000, 91000]);
      expect(failed()).toEqual([]);
      await vi.advanceTimersByTimeAsync(120_000);
      expect(sentAt).toHaveLength(8);
    } finally {
      vi.useRealTimers();
    }
  });

  test("a newer save of the record takes the place of the waiting resend", async () => {
    vi.useFakeTimers();
    try {
      transport.fail("update_page", "database is locked");
      await state().updatePage(page("p1", { title: "A" }));
      await vi.advanceTimersByTimeAsync(500);
      await state().updatePage(page("p1", { title: "AB" }));
      await vi.advanceTimersByTimeAsync(3000);
      expect(
        transport.calls.filter((c) => c.command === "update_page").map((c) => c.args.title),
      ).toEqual(["A", "AB", "AB", "AB"]);
    } finally {
      vi.useRealTimers();
    }
  });

  test("a reloaded list supersedes the failed saves before it, and keeps edits after it", async () => {
    vi.useFakeTimers();
    onTestFinished(() => void vi.useRealTimers());
    useAppStore.setState({ todos: [todo("t1"), todo("t2")] });
    transport.fail("update_todo", full);
    await state().updateTodo(todo("t1", { completed: true }));
    // The reload answers with what is stored; t2 is edited (and refused) while it is on its way.
    let answer!: (todos: unknown) => void;
    transport.on("get_todos", () => new Promise((resolve) => (answer = resolve)));
    const loading = state().loadTodos();
    await state().updateTodo(todo("t2", { title: "newer" }));
    answer([todo("t1"), todo("t2")]);
    await loading;
    expect(state().todos.map((t) => [t.id, t.completed, t.title])).toEqual([
      ["t1", false, todo("t1").title],
      ["t2", false, "newer"],
    ]);
    expect(failed()).toEqual([["todo:t2", full]]);
    // Once saves pass again, t2's edit is sent again; t1's superseded one never is.
    transport.on("update_todo", null);
    await vi.advanceTimersByTimeAsync(60_000);
    const sent = transport.calls.filter((c) => c.command === "update_todo");
    expect(sent.map((c) => [c.args.id, c.args.completed, c.args.title])).toEqual([
      ["t1", true, todo("t1").title],
      ["t2", false, "newer"],
      ["t2", false, "newer"],
    ]);
    expect(failed()).toEqual([]);
  });

  test("deleting a record forgets its failed save", async () => {
    useAppStore.setState({ pages: [page("p1")], todos: [todo("t1")] });
    transport.fail("update_page", full);
    transport.fail("update_todo", full);
    await state().updatePage(page("p1", { content: "{}" }));
    await state().updateTodo(todo("t1", { title: "x" }));
    await state().deletePage("p1");
    await state().deleteTodo("t1");
    expect(failed()).toEqual([]);
  });
});
