// The view actions and the restore rules of loadSettings, against a fake command bridge.
import { beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore } from ".";
import { flush, installFakeTransport, resetStore } from "../../tests/fakeTransport";
import { page } from "../../tests/records";

let transport: ReturnType<typeof installFakeTransport>;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  resetStore();
  transport = installFakeTransport();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

const state = () => useAppStore.getState();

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
