// The view actions, the restore rules of loadSettings and the store's reset, against a fake
// command bridge.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, onTestFinished, test, vi } from "vitest";
import { useAppStore, type AppState, type ModalContext } from ".";
import { SearchModal } from "../components/SearchModal";
import { objectJson, rememberJsonString } from "./jsonText";
import { flush, installFakeTransport, resetStore } from "../../tests/fakeTransport";
import { page, todo } from "../../tests/records";

let transport: ReturnType<typeof installFakeTransport>;
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  resetStore();
  transport = installFakeTransport();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

const state = () => useAppStore.getState();
const toolbarContext = {
  type: "toolbar",
  editor: {},
  action: "setLink",
} as unknown as ModalContext;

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

  test("the search dialog opens empty again after it was closed with a query and results", async () => {
    const user = userEvent.setup();
    transport.on("search_pages", [page("p1", { title: "Found" })]);
    render(<SearchModal />);
    await user.keyboard("{Control>}k{/Control}");
    await user.type(screen.getByPlaceholderText("Search pages..."), "found");
    expect(await screen.findByText("Found")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await user.keyboard("{Control>}k{/Control}");
    expect(screen.getByPlaceholderText("Search pages...")).toHaveValue("");
    expect(screen.queryByText("Found")).toBeNull();
  });

  test.each<[string, (s: AppState) => void]>([
    ["opening the search", (s) => s.openSearch()],
    ["closing the search", (s) => s.closeSearch()],
    ["opening the settings", (s) => s.openSettings()],
    ["closing the settings", (s) => s.closeSettings()],
    ["resizing the sidebar", (s) => s.setSidebarWidth(345)],
    ["opening the URL dialog", (s) => s.openLinkModal("https://x", toolbarContext)],
    ["opening the image dialog", (s) => s.openImageModal(toolbarContext)],
    ["closing the URL dialog", (s) => s.closeModal()],
  ])("%s stores nothing", async (_name, act) => {
    act(state());
    await flush();
    expect(transport.calls).toEqual([]);
  });

  test("a closed URL dialog lets go of the editor that opened it", () => {
    state().openLinkModal(undefined, toolbarContext);
    expect(state().modalState.context).toBe(toolbarContext);
    state().closeModal();
    expect(state().modalState.context).toBeUndefined();
  });
});

describe("a reset", () => {
  /** The store's state without its actions. */
  const dataOf = (store: AppState) =>
    Object.fromEntries(Object.entries(store).filter(([, value]) => typeof value !== "function"));

  test("puts the store back as a page that has just loaded has it, and forgets what was under way", async () => {
    vi.useFakeTimers();
    onTestFinished(() => void vi.useRealTimers());
    // A busy page: records, a view, open dialogs, a failed save waiting to be sent again, a
    // failed write, a search on its way, and a long text registered for the next save.
    useAppStore.setState({ pages: [page("p1")], todos: [todo("t1")], sidebarWidth: 345 });
    state().setCurrentView("todo");
    state().openSettings();
    state().openSearch();
    transport.fail("update_page", "database is locked");
    transport.fail("delete_todo", "database is locked");
    await state().updatePage(page("p1", { title: "Edited" }));
    await state()
      .deleteTodo("t1")
      .catch(() => undefined);
    let answer!: (pages: unknown) => void;
    transport.on("search_pages", () => new Promise((resolve) => (answer = resolve)));
    const searching = state().search("word");
    const long = "x".repeat(5000);
    rememberJsonString(long, () => ["not its text"]);

    state().reset();
    vi.resetModules();
    const fresh = await import(".");
    expect(dataOf(state())).toEqual(dataOf(fresh.useAppStore.getState()));

    transport.calls.length = 0;
    answer([page("p1")]);
    await searching;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(transport.calls).toEqual([]);
    expect(dataOf(state())).toEqual(dataOf(fresh.useAppStore.getState()));
    expect(objectJson([["content", long]])).toBe(JSON.stringify({ content: long }));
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
