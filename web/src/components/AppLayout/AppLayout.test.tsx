// The shell against a fake command bridge: the loads at start, what the main area shows, how
// page edits are saved, the sidebar resizer, the theme classes and the key guard. The main area
// holds the real page editor; the sidebar and the to-do view are stubs, so that their own loads
// and saves stay out of the shell's.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import { useEffect } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { invoke, useAppStore, type Page } from "../../store";
import { doc, paragraph as p, typeText } from "../../../tests/editorTesting";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { page } from "../../../tests/records";
import type { PageEditorProps } from "../PageEditor";
import { AppLayout } from "./AppLayout";
import { globalKeyGuard } from "./globalKeyGuard";
import { applyTheme } from "./theme";

let editorRenders = 0;

vi.mock("../Sidebar", () => ({
  Sidebar: () => {
    useEffect(() => {
      void invoke("get_app_version").catch(() => undefined);
    }, []);
    return <div data-testid="sidebar" />;
  },
}));
vi.mock("../TodoList", () => ({ TodoList: () => <div data-testid="todo-list" /> }));
// The real editor, with its renders counted.
vi.mock("../PageEditor", async (importOriginal) => {
  const { PageEditor } = await importOriginal<typeof import("../PageEditor")>();
  return {
    PageEditor: (props: PageEditorProps) => {
      editorRenders += 1;
      return <PageEditor {...props} />;
    },
  };
});

/** A controllable colour-scheme preference. */
function fakeMatchMedia(initiallyDark: boolean) {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const media = {
    matches: initiallyDark,
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_type: string, fn: (event: MediaQueryListEvent) => void) =>
      listeners.add(fn),
    removeEventListener: (_type: string, fn: (event: MediaQueryListEvent) => void) =>
      listeners.delete(fn),
  };
  window.matchMedia = vi.fn(() => media as unknown as MediaQueryList);
  return {
    listeners,
    set(dark: boolean) {
      media.matches = dark;
      for (const fn of [...listeners]) fn({ matches: dark } as MediaQueryListEvent);
    },
  };
}

let transport: ReturnType<typeof installFakeTransport>;
const htmlClasses = () => [...document.documentElement.classList].sort();

/** The editor that the main area shows now, if any. */
function shownEditor(): Editor | undefined {
  const dom = document.querySelector(".editor-content .ProseMirror") as
    (HTMLElement & { editor?: Editor }) | null;
  return dom?.editor;
}

function theEditor(): Editor {
  const editor = shownEditor();
  if (!editor) throw new Error("no page editor shown");
  return editor;
}

const titleField = () => document.querySelector<HTMLInputElement>(".editor-title");

/** Types at the end of the page, as one keystroke per character. */
function typeAtEnd(text: string) {
  const editor = theEditor();
  act(() => {
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    typeText(editor, text);
  });
}

/** The content of the last `update_page` sent. */
function lastSavedContent(): unknown {
  const saves = transport.calls.filter((call) => call.command === "update_page");
  return saves.at(-1)?.args.content;
}

/**
 * Shows the shell with these pages, one of them selected, once the start-up loads have been
 * answered (with the same pages), so that no reply lands in the middle of a test.
 */
async function renderShell(pages: Page[], selectedPageId: string | null) {
  transport.on("get_pages", pages);
  useAppStore.setState({ pages, selectedPageId });
  const view = render(<AppLayout />);
  await waitFor(() => expect(transport.commands()).toContain("get_todos"));
  await act(flush);
  transport.calls.length = 0;
  return view;
}

beforeEach(() => {
  resetStore();
  editorRenders = 0;
  document.documentElement.className = "";
  fakeMatchMedia(false);
  transport = installFakeTransport({
    get_workspaces: [],
    get_pages: [],
    get_all_settings: [],
    get_todos: [],
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("start-up", () => {
  test("the sidebar's version call, then the four loads after the first frame, in order", async () => {
    render(<AppLayout />);
    expect(transport.commands()).toEqual(["get_app_version"]);
    await waitFor(() => expect(transport.commands()).toHaveLength(5));
    expect(transport.commands()).toEqual([
      "get_app_version",
      "get_workspaces",
      "get_pages",
      "get_all_settings",
      "get_todos",
    ]);
    expect(transport.calls[2].argsJson).toBe("{}");
  });

  test("a restored page shows once the pages arrive; a missing one shows the welcome state", async () => {
    transport.on("get_all_settings", [{ key: "last_selected_page", value: "p2" }]);
    transport.on("get_pages", [page("p1"), page("p2", { title: "Restored" })]);
    render(<AppLayout />);
    expect(await screen.findByDisplayValue("Restored")).toHaveClass("editor-title");
    act(() => useAppStore.getState().selectPage("gone"));
    expect(shownEditor()).toBeUndefined();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Welcome to QuillMarsh");
  });
});

describe("main area", () => {
  test("the welcome state's texts", () => {
    const { container } = render(<AppLayout />);
    const content = container.querySelector(".empty-state > .empty-state-content")!;
    expect(content.querySelector("h2")).toHaveTextContent("Welcome to QuillMarsh");
    expect(content.querySelectorAll("p")[0]).toHaveTextContent(
      "Select a page from the sidebar or create a new one to get started.",
    );
    const hint = content.querySelector("p.empty-state-hint")!;
    expect(hint.textContent).toBe("Press Ctrl + K to search");
    expect([...hint.querySelectorAll("kbd")].map((k) => k.textContent)).toEqual(["Ctrl", "K"]);
  });

  test("the to-do view wins over a selected page", () => {
    useAppStore.setState({ pages: [page("p1")], selectedPageId: "p1", currentView: "todo" });
    render(<AppLayout />);
    expect(screen.getByTestId("todo-list")).toBeInTheDocument();
    expect(shownEditor()).toBeUndefined();
  });

  test("the editor opens null content as an empty page and is made afresh per page", async () => {
    const second = doc(p("second"));
    await renderShell([page("p1"), page("p2", { content: second })], "p1");
    const first = theEditor();
    expect(first.getHTML()).toBe("<p></p>");
    expect(titleField()).toHaveValue("Page p1");
    act(() => useAppStore.setState({ selectedPageId: "p2" }));
    const other = theEditor();
    expect(other).not.toBe(first);
    expect(other.getText()).toBe("second");
    act(() =>
      useAppStore.setState({ pages: [page("p1"), page("p2", { content: second, title: "Same" })] }),
    );
    expect(theEditor()).toBe(other);
    expect(titleField()).toHaveValue("Same");
    await waitFor(() => expect(first.isDestroyed).toBe(true));
    expect(transport.commands()).toEqual([]); // opening a page writes nothing
  });

  test("each edit saves at once the record as the store holds it then", async () => {
    await renderShell([page("p1")], "p1");
    typeAtEnd("x");
    fireEvent.change(titleField()!, { target: { value: "New title" } });
    expect(transport.commands()).toEqual(["update_page", "update_page"]);
    expect(transport.calls[0].args).toMatchObject({ title: "Page p1", content: doc(p("x")) });
    expect(transport.calls[1].args).toMatchObject({ title: "New title", content: doc(p("x")) });
    expect(useAppStore.getState().pages[0]).toMatchObject({
      title: "New title",
      content: doc(p("x")),
    });
  });

  test("the editor's own saves are not applied back; a change of the page from outside shows", async () => {
    await renderShell([page("p1", { content: doc(p("first")) })], "p1");
    typeAtEnd("abc");
    expect(theEditor().getText()).toBe("firstabc");
    expect(useAppStore.getState().pages[0]!.content).toBe(doc(p("firstabc")));
    // A text written elsewhere replaces what the editor shows.
    const first = doc(p("from elsewhere"));
    act(() => useAppStore.setState({ pages: [page("p1", { content: first })] }));
    expect(theEditor().getText()).toBe("from elsewhere");
    act(() => useAppStore.setState({ pages: [page("p1", { content: first, title: "Renamed" })] }));
    expect(titleField()).toHaveValue("Renamed");
    expect(theEditor().getText()).toBe("from elsewhere");
  });

  test("typing draws the page view no more, and changes from outside still reach it", async () => {
    await renderShell([page("p1", { content: doc(p("start")) })], "p1");
    const drawn = editorRenders;
    typeAtEnd(" typed");
    fireEvent.change(titleField()!, { target: { value: "Typed title" } });
    expect(useAppStore.getState().pages[0]).toMatchObject({
      title: "Typed title",
      content: doc(p("start typed")),
    });
    expect(transport.calls.at(-1)!.args).toMatchObject({
      title: "Typed title",
      content: doc(p("start typed")),
    });
    expect(editorRenders).toBe(drawn);
    const elsewhere = doc(p("elsewhere"));
    act(() => useAppStore.setState({ pages: [page("p1", { content: elsewhere })] }));
    expect(theEditor().getText()).toBe("elsewhere");
    expect(titleField()).toHaveValue("Page p1");
    act(() => useAppStore.setState({ pages: [page("p1", { content: elsewhere, title: "T" })] }));
    expect(titleField()).toHaveValue("T");
    expect(theEditor().getText()).toBe("elsewhere");
    expect(editorRenders).toBe(drawn);
  });

  test.each<[string, (container: HTMLElement) => void]>([
    ["a width set in the store", () => useAppStore.getState().setSidebarWidth(350)],
    [
      "a press on the resizer",
      (container) => {
        fireEvent.mouseDown(container.querySelector(".resizer")!);
        fireEvent.mouseUp(document);
      },
    ],
    [
      "a drag of the resizer",
      (container) => {
        fireEvent.mouseDown(container.querySelector(".resizer")!);
        fireEvent.mouseMove(document, { clientX: 333 });
        fireEvent.mouseUp(document);
      },
    ],
    ["a theme change", () => useAppStore.getState().setTheme("dark")],
    [
      "opening and closing the settings",
      () => {
        useAppStore.getState().openSettings();
        useAppStore.getState().closeSettings();
      },
    ],
    [
      "opening and closing the search",
      () => {
        useAppStore.getState().openSearch();
        useAppStore.getState().closeSearch();
      },
    ],
  ])("text typed before %s stays in the editor and in the last save", async (_name, action) => {
    const { container } = await renderShell([page("p1", { content: doc(p("start")) })], "p1");
    typeAtEnd(" typed");
    act(() => action(container));
    expect(theEditor().getText()).toBe("start typed");
    expect(lastSavedContent()).toBe(doc(p("start typed")));
    typeAtEnd(" more");
    expect(theEditor().getText()).toBe("start typed more");
    expect(lastSavedContent()).toBe(doc(p("start typed more")));
  });

  test("a failed save shows its notice over the editor and still over the to-do view", async () => {
    await renderShell([page("p1")], "p1");
    transport.fail("update_page", "database or disk is full");
    transport.fail("set_setting", "database or disk is full");
    fireEvent.change(titleField()!, { target: { value: "Lost?" } });
    await act(flush);
    expect(screen.getByRole("alert")).toHaveTextContent("Not saved: database or disk is full");
    expect(titleField()).toHaveValue("Lost?");
    act(() => useAppStore.getState().setCurrentView("todo"));
    await act(flush);
    expect(screen.getByTestId("todo-list")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Not saved: database or disk is full");
  });
});

test("the resizer clamps the width to 200..500 while dragging and resets the body after", () => {
  const { container } = render(<AppLayout />);
  const column = container.querySelector<HTMLElement>(".sidebar-container")!;
  expect(column.style.width).toBe("280px");
  fireEvent.mouseMove(document, { clientX: 350 });
  expect(useAppStore.getState().sidebarWidth).toBe(280);

  fireEvent.mouseDown(container.querySelector(".resizer")!);
  expect(document.body.style.cursor).toBe("col-resize");
  expect(document.body.style.userSelect).toBe("none");
  for (const [x, width] of [
    [10, 200],
    [900, 500],
    [321, 321],
  ]) {
    fireEvent.mouseMove(document, { clientX: x });
    expect(useAppStore.getState().sidebarWidth).toBe(width);
  }
  expect(column.style.width).toBe("321px");
  fireEvent.mouseUp(document);
  expect(document.body.style.cursor).toBe("");
  expect(document.body.style.userSelect).toBe("");
  fireEvent.mouseMove(document, { clientX: 400 });
  expect(useAppStore.getState().sidebarWidth).toBe(321);
});

describe("theme", () => {
  test.each([
    ["light", true, ["light-mode"]],
    ["dark", false, ["dark-mode"]],
    ["system", true, ["dark-mode"]],
    ["system", false, ["light-mode"]],
    ["sepia", true, ["light-mode"]],
  ])("%s under a dark preference %s gives %j", (theme, prefersDark, classes) => {
    fakeMatchMedia(prefersDark);
    document.documentElement.className = "dark-mode light-mode";
    const stop = applyTheme(theme);
    expect(htmlClasses()).toEqual(classes);
    stop();
  });

  test("system follows the preference until another theme is chosen", () => {
    const preference = fakeMatchMedia(false);
    render(<AppLayout />);
    expect(htmlClasses()).toEqual(["light-mode"]);
    act(() => preference.set(true));
    expect(htmlClasses()).toEqual(["dark-mode"]);
    act(() => useAppStore.getState().setTheme("light"));
    expect(htmlClasses()).toEqual(["light-mode"]);
    expect(preference.listeners.size).toBe(0);
    act(() => preference.set(true));
    expect(htmlClasses()).toEqual(["light-mode"]);
  });
});

describe("globalKeyGuard", () => {
  test.each([
    [{ key: "F1" }, true],
    [{ key: "I", ctrlKey: true, shiftKey: true }, true],
    [{ key: "J", ctrlKey: true, shiftKey: true }, true],
    [{ key: "u", ctrlKey: true }, true],
    [{ key: "U", ctrlKey: true, shiftKey: true }, false],
    [{ key: "I", ctrlKey: true }, false],
    [{ key: "i", ctrlKey: true, shiftKey: true }, false],
    [{ key: "u" }, false],
    [{ key: "k", ctrlKey: true }, false],
  ])("%j cancelled: %s", (init, cancelled) => {
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    globalKeyGuard(event);
    expect(event.defaultPrevented).toBe(cancelled);
  });
});
