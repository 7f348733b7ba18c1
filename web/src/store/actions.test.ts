// The store's record actions against a fake command bridge: what each one sends, what the state
// holds after a reply and after a failure, and that edits change the store at once.
import { beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore, type AppState, type Todo } from ".";
import { installFakeTransport, resetStore } from "../../tests/fakeTransport";
import { page, todo, workspace } from "../../tests/records";

let transport: ReturnType<typeof installFakeTransport>;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  resetStore();
  transport = installFakeTransport();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

const state = () => useAppStore.getState();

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
