// The sidebar against the real store, with a scripted command transport in place of the
// native side: each test answers the commands it needs and reads back the calls sent.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore, type Page, type Setting, type Workspace } from "../../store";
import { Sidebar } from "./Sidebar";
import { page, workspace } from "../../../tests/treeRecords";

type Handler = (args: Record<string, unknown>) => unknown;

let calls: Array<[string, Record<string, unknown>]>;
let handlers: Record<string, Handler>;

/** The calls of one command, by their arguments. */
const callsOf = (command: string) => calls.filter(([c]) => c === command).map(([, args]) => args);

beforeEach(() => {
  calls = [];
  handlers = {
    get_app_version: () => "1.0.3",
    create_workspace: (args) => ({ ...workspace("new-ws", 0), name: args.name }),
    create_page: (args) => ({
      ...page("new-page", 0, { title: String(args.title) }),
      workspace_id: args.workspaceId ?? null,
      parent_page_id: args.parentPageId ?? null,
    }),
  };
  window.__QUILLMARSH_TRANSPORT__ = {
    invoke: async (command, argsJson) => {
      const args = JSON.parse(argsJson) as Record<string, unknown>;
      calls.push([command, args]);
      const handler = handlers[command];
      return handler ? handler(args) : null;
    },
  };
  useAppStore.getState().reset();
});

const fail = (text: string) => () => {
  throw new Error(text);
};

function seed(workspaces: Workspace[], pages: Page[], settings: Setting[] = []) {
  act(() => useAppStore.setState({ workspaces, pages, settings }));
}

const row = (id: string) => {
  const element = document.querySelector(`[data-node-id="${id}"]`);
  if (!(element instanceof HTMLElement)) throw new Error(`no row ${id}`);
  return element;
};
const rowIds = () =>
  [...document.querySelectorAll("[data-node-id]")].map((e) => e.getAttribute("data-node-id"));

describe("blocks", () => {
  test("header, menu, actions, empty tree and footer, in order, wired to the store", async () => {
    const { container } = render(<Sidebar />);
    const sidebar = container.querySelector(".sidebar")!;
    expect([...sidebar.children].map((e) => e.className)).toEqual([
      "sidebar-header",
      "sidebar-menu",
      "sidebar-actions",
      "sidebar-tree",
      "sidebar-footer",
    ]);
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("QuillMarsh");
    expect(
      within(container.querySelector(".sidebar-empty")!)
        .getAllByRole("paragraph")
        .map((p) => p.textContent),
    ).toEqual(["No pages yet", "Create a workspace or page to get started"]);
    expect(container.querySelector(".sidebar-footer-info p")).toHaveTextContent(/^Version:$/);
    expect(await screen.findByText("Version: 1.0.3")).toBeInTheDocument();
    expect(callsOf("get_app_version")).toEqual([{}]);

    fireEvent.click(screen.getByTitle("Search (Ctrl+K)"));
    fireEvent.click(screen.getByTitle("Settings"));
    const todo = screen.getByRole("button", { name: "Todo List" });
    expect(todo).not.toHaveClass("is-active");
    fireEvent.click(todo);
    expect(useAppStore.getState()).toMatchObject({
      isSearchOpen: true,
      isSettingsOpen: true,
      currentView: "todo",
    });
    expect(todo).toHaveClass("sidebar-menu-btn", "is-active");
  });

  test("a failing version command shows unknown and is logged", async () => {
    handlers.get_app_version = fail("no version");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Sidebar />);
    expect(await screen.findByText("Version: unknown")).toBeInTheDocument();
    expect(error).toHaveBeenCalledWith("Failed to load app version:", "no version");
  });
});

describe("tree", () => {
  test("rows with ids, depth padding, names, expand buttons and selection", async () => {
    seed(
      [workspace("w", 0, "Work"), workspace("empty", 1, "Empty")],
      [
        page("p", 0, { workspace: "w", title: "" }),
        page("s", 0, { parent: "p", title: "Sub" }),
        page("r", 0, { title: "Root" }),
      ],
      [{ key: "expanded_nodes", value: '["w"]' }],
    );
    render(<Sidebar />);
    // The stored set opened "w"; "p" is still closed.
    expect(rowIds()).toEqual(["w", "p", "empty", "r"]);
    expect(row("p")).toHaveStyle({ paddingLeft: "24px" });
    expect(row("w")).toHaveStyle({ paddingLeft: "8px" });
    expect(within(row("p")).getByText("Untitled")).toHaveClass("tree-node-name");
    expect(row("empty").querySelector(".tree-expand-placeholder")).not.toBeNull();
    expect(within(row("w")).getByTitle("Add page")).toBeInTheDocument();
    expect(within(row("p")).getByTitle("Add subpage")).toBeInTheDocument();

    fireEvent.click(row("p").querySelector(".tree-expand-btn")!);
    expect(rowIds()).toEqual(["w", "p", "s", "empty", "r"]);
    expect(row("s")).toHaveStyle({ paddingLeft: "40px" });

    fireEvent.click(within(row("s")).getByText("Sub"));
    expect(useAppStore.getState().selectedPageId).toBe("s");
    expect(row("s")).toHaveClass("tree-node-content", "is-selected");
    fireEvent.click(row("r").querySelector(".tree-node-icon")!);
    expect(useAppStore.getState().selectedPageId).toBe("r");
    fireEvent.click(within(row("w")).getByText("Work"));
    expect(useAppStore.getState().selectedPageId).toBe("r");
    expect(row("w")).not.toHaveClass("is-selected");

    fireEvent.click(row("w").querySelector(".tree-expand-btn")!);
    expect(rowIds()).toEqual(["w", "empty", "r"]);
    await waitFor(() =>
      expect(callsOf("set_setting").at(-1)).toEqual({ key: "expanded_nodes", value: '["p"]' }),
    );
  });
});

describe("closing", () => {
  afterEach(() => vi.useRealTimers());

  test("a node opened just before the window is asked to close is stored before the answer", async () => {
    vi.useFakeTimers();
    seed(
      [workspace("w", 0)],
      [page("p", 0, { workspace: "w" })],
      [{ key: "theme", value: "dark" }],
    );
    render(<Sidebar />);
    fireEvent.click(row("w").querySelector(".tree-expand-btn")!);
    // Asked at once, long before the 500 ms that the set waits for a burst to end.
    const answer = useAppStore.getState().unsavedOnClose();
    expect(callsOf("set_setting")).toEqual([{ key: "expanded_nodes", value: '["w"]' }]);
    // Every timer runs out: the held write's own timer does not send it a second time.
    await act(() => vi.runAllTimersAsync());
    await expect(answer).resolves.toEqual([]);
    expect(callsOf("set_setting")).toHaveLength(1);
    expect(useAppStore.getState().settings).toContainEqual({
      key: "expanded_nodes",
      value: '["w"]',
    });
  });
});

describe("rename", () => {
  const field = () => document.querySelector<HTMLInputElement>(".tree-node-edit-input");

  test("a double-click opens the field on the current name; Enter saves the trimmed text", async () => {
    seed([], [page("p", 0, { title: "Notes" })]);
    render(<Sidebar />);
    fireEvent.doubleClick(within(row("p")).getByText("Notes"));
    const input = field()!;
    expect(input).toHaveValue("Notes");
    expect(input).toHaveFocus();
    expect(row("p")).toHaveAttribute("draggable", "false");
    fireEvent.change(input, { target: { value: "  Plans  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    // The field is gone; its blur must not save a second time.
    expect(field()).toBeNull();
    await waitFor(() => expect(callsOf("update_page")).toHaveLength(1));
    expect(callsOf("update_page")[0]).toMatchObject({ id: "p", title: "Plans" });
    expect(useAppStore.getState().pages[0].title).toBe("Plans");
    expect(row("p")).toHaveAttribute("draggable", "true");
  });

  test("leaving the field saves a workspace; Escape and unchanged text save nothing", async () => {
    seed([workspace("w", 0, "Work")], []);
    render(<Sidebar />);
    fireEvent.doubleClick(within(row("w")).getByText("Work"));
    fireEvent.change(field()!, { target: { value: "Home" } });
    fireEvent.keyDown(field()!, { key: "Escape" });
    expect(field()).toBeNull();

    fireEvent.doubleClick(within(row("w")).getByText("Work"));
    expect(field()).toHaveValue("Work");
    fireEvent.blur(field()!);

    fireEvent.doubleClick(within(row("w")).getByText("Work"));
    fireEvent.change(field()!, { target: { value: " Home" } });
    fireEvent.blur(field()!);
    await waitFor(() => expect(useAppStore.getState().workspaces[0].name).toBe("Home"));
    expect(callsOf("update_workspace")).toEqual([
      { id: "w", name: "Home", icon: null, parentId: null, position: 0 },
    ]);
  });
});

describe("creating", () => {
  test("a new workspace is opened and renamed with its name selected", async () => {
    render(<Sidebar />);
    fireEvent.click(screen.getByRole("button", { name: "+ New Workspace" }));
    const input = (await screen.findByDisplayValue("Untitled")) as HTMLInputElement;
    expect(callsOf("create_workspace")).toEqual([{ name: "Untitled" }]);
    expect(input).toHaveFocus();
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 8]);
    expect(input.closest("[data-node-id]")).toHaveAttribute("data-node-id", "new-ws");
  });

  test.each([
    ["+ New Page on the sidebar", null, { title: "Untitled" }, null],
    ["Add page on a workspace", "w", { title: "Untitled", workspaceId: "w" }, "w"],
    ["Add subpage on a page", "p", { title: "Untitled", parentPageId: "p" }, "p"],
  ])("%s: created, selected, its container opened, renamed", async (_name, on, sent, opened) => {
    seed(
      [workspace("w", 0)],
      [page("p", 0, { workspace: "w" })],
      [{ key: "expanded_nodes", value: '["w"]' }],
    );
    render(<Sidebar />);
    if (on === null) fireEvent.click(screen.getByRole("button", { name: "+ New Page" }));
    else fireEvent.click(within(row(on)).getByTitle(on === "w" ? "Add page" : "Add subpage"));
    const input = await screen.findByDisplayValue("Untitled");
    expect(callsOf("create_page")).toEqual([sent]);
    expect(input.closest("[data-node-id]")).toHaveAttribute("data-node-id", "new-page");
    expect(useAppStore.getState().selectedPageId).toBe("new-page");
    if (opened)
      expect(row(opened).querySelector(".tree-expand-btn")).toHaveAttribute(
        "aria-expanded",
        "true",
      );
  });

  test("a failed create selects, opens and renames nothing", async () => {
    handlers.create_page = fail("FOREIGN KEY constraint failed");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    seed([workspace("w", 0)], []);
    render(<Sidebar />);
    fireEvent.click(within(row("w")).getByTitle("Add page"));
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(field()).toBeNull();
    expect(useAppStore.getState().selectedPageId).toBeNull();
    expect(row("w").querySelector(".tree-expand-btn")).toBeNull();
  });

  const field = () => document.querySelector(".tree-node-edit-input");
});

describe("delete", () => {
  test("asks first; Cancel and a click outside keep the page, Delete removes it", async () => {
    seed([], [page("u", 0, { title: "" }), page("k", 1)]);
    const { container } = render(<Sidebar />);
    const dialog = () => container.querySelector<HTMLElement>(".confirm-dialog");

    fireEvent.click(within(row("u")).getByTitle("Delete"));
    expect(dialog()!.querySelector("p")).toHaveTextContent(/^Delete ""\?$/);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(dialog()).toBeNull();

    fireEvent.click(within(row("u")).getByTitle("Delete"));
    fireEvent.click(dialog()!);
    expect(dialog()).not.toBeNull();
    fireEvent.click(container.querySelector(".confirm-overlay")!);
    expect(dialog()).toBeNull();
    expect(calls.filter(([c]) => c.startsWith("delete"))).toEqual([]);

    fireEvent.click(within(row("u")).getByTitle("Delete"));
    fireEvent.click(within(dialog()!).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(dialog()).toBeNull());
    expect(callsOf("delete_page")).toEqual([{ id: "u" }]);
    expect(rowIds()).toEqual(["k"]);
  });

  test("a failed delete keeps the question open", async () => {
    handlers.delete_workspace = fail("database is locked");
    vi.spyOn(console, "error").mockImplementation(() => {});
    seed([workspace("w", 0, "Work")], []);
    const { container } = render(<Sidebar />);
    fireEvent.click(within(row("w")).getByTitle("Delete"));
    expect(container.querySelector(".confirm-dialog p")).toHaveTextContent('Delete "Work"?');
    fireEvent.click(screen.getByText("Delete", { selector: ".confirm-btn" }));
    await waitFor(() => expect(callsOf("delete_workspace")).toEqual([{ id: "w" }]));
    expect(container.querySelector(".confirm-dialog")).not.toBeNull();
    expect(rowIds()).toEqual(["w"]);
  });
});

describe("drag and drop", () => {
  // jsdom has no DragEvent; a mouse event with the drag's data is all the rows read.
  beforeEach(() => {
    vi.stubGlobal("DragEvent", class DragEvent extends MouseEvent {});
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(
      new DOMRect(0, 100, 200, 40),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  function dataTransfer() {
    return { setData: vi.fn(), effectAllowed: "none", dropEffect: "none" };
  }
  // Rows sit at top 100 and are 40 high: 101 is the top quarter, 120 the middle.
  const at = (y: number, transfer: ReturnType<typeof dataTransfer>) => ({
    clientY: 100 + y,
    dataTransfer: transfer,
  });

  test("a page dragged into another workspace: indicator, move, opened target, clean-up", async () => {
    seed(
      [workspace("A", 0), workspace("B", 1)],
      [page("a1", 0, { workspace: "A" }), page("b1", 0, { workspace: "B" })],
      [{ key: "expanded_nodes", value: '["A"]' }],
    );
    render(<Sidebar />);
    const transfer = dataTransfer();
    fireEvent.dragStart(row("a1"), at(20, transfer));
    expect(transfer.setData).toHaveBeenCalledWith("text/plain", "a1");
    expect(transfer.effectAllowed).toBe("move");
    await waitFor(() => expect(row("a1")).toHaveClass("dragging"));

    fireEvent.dragOver(row("a1"), at(20, transfer));
    expect(document.querySelector("[class*=drag-over]")).toBeNull();
    fireEvent.dragOver(row("B"), at(1, transfer));
    expect(row("B")).toHaveClass("drag-over-inside");
    expect(transfer.dropEffect).toBe("move");
    fireEvent.dragLeave(row("B"), { relatedTarget: row("B").querySelector(".tree-node-name") });
    expect(row("B")).toHaveClass("drag-over-inside");
    // Without a related target (WebKitGTK gives none) the element under the pointer decides.
    const underPointer = vi.spyOn(document, "elementFromPoint");
    underPointer.mockReturnValue(row("B").querySelector(".tree-node-icon"));
    fireEvent.dragLeave(row("B"), at(1, transfer));
    expect(row("B")).toHaveClass("drag-over-inside");
    underPointer.mockReturnValue(null);
    fireEvent.dragLeave(row("B"), at(1, transfer));
    expect(row("B")).not.toHaveClass("drag-over-inside");
    fireEvent.dragOver(row("B"), at(1, transfer));
    fireEvent.dragLeave(row("B"), { relatedTarget: row("A") });
    expect(row("B")).not.toHaveClass("drag-over-inside");

    fireEvent.dragOver(row("B"), at(35, transfer));
    fireEvent.drop(row("B"), at(35, transfer));
    expect(row("B")).not.toHaveClass("drag-over-inside");
    await waitFor(() => expect(rowIds()).toEqual(["A", "B", "b1", "a1"]));
    expect(callsOf("update_page")).toEqual([
      { id: "a1", title: "a1", content: null, workspaceId: "B", parentPageId: null, position: 1 },
    ]);
    fireEvent.dragEnd(row("a1"));
    expect(document.querySelector(".dragging")).toBeNull();
  });

  test("page rows split into above, inside and below; a page's own subtree is refused", () => {
    seed(
      [],
      [page("p", 0), page("q", 1), page("c", 0, { parent: "p" })],
      [{ key: "expanded_nodes", value: '["p"]' }],
    );
    render(<Sidebar />);
    const transfer = dataTransfer();
    fireEvent.dragStart(row("q"), at(20, transfer));
    for (const [y, position] of [
      [5, "above"],
      [10, "inside"],
      [30, "inside"],
      [35, "below"],
    ] as const) {
      fireEvent.dragOver(row("p"), at(y, transfer));
      expect(row("p")).toHaveClass(`drag-over-${position}`);
    }
    fireEvent.dragEnd(row("q"));
    expect(document.querySelector("[class*=drag-over]")).toBeNull();

    fireEvent.dragStart(row("p"), at(20, transfer));
    fireEvent.dragOver(row("c"), at(20, transfer));
    expect(document.querySelector("[class*=drag-over]")).toBeNull();
    fireEvent.drop(row("c"), at(20, transfer));
    expect(callsOf("update_page")).toEqual([]);
  });

  test("workspaces reorder, never onto pages; a failed save is logged as a failed drop", async () => {
    handlers.update_workspace = (args) => {
      if (args.id === "w2") throw new Error("disk I/O error");
      return null;
    };
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    seed([workspace("w1", 0), workspace("w2", 1), workspace("w3", 2)], [page("p", 0)]);
    render(<Sidebar />);
    const transfer = dataTransfer();
    fireEvent.dragStart(row("w1"), at(20, transfer));
    fireEvent.dragOver(row("p"), at(20, transfer));
    expect(document.querySelector("[class*=drag-over]")).toBeNull();
    fireEvent.dragOver(row("w3"), at(19, transfer));
    expect(row("w3")).toHaveClass("drag-over-above");
    fireEvent.dragOver(row("w3"), at(20, transfer));
    expect(row("w3")).toHaveClass("drag-over-below");
    fireEvent.drop(row("w3"), at(20, transfer));
    await waitFor(() => expect(error).toHaveBeenCalledWith("Drop failed:", "disk I/O error"));
    expect(callsOf("update_workspace").map((a) => [a.id, a.position])).toEqual([
      ["w2", 0],
      ["w3", 1],
      ["w1", 2],
    ]);
    // Saved workspaces keep their new places; the failed one stays where it was.
    expect(useAppStore.getState().workspaces.map((w) => [w.id, w.position])).toEqual([
      ["w1", 2],
      ["w2", 1],
      ["w3", 1],
    ]);
  });
});
