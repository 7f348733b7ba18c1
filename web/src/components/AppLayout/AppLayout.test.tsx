// The shell against a fake command bridge: the loads at start, what the main area shows, how
// page edits are saved, the sidebar resizer, the theme classes and the key guard. The
// neighbouring components are replaced by stubs so that only the shell's own rules are tested.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { invoke, useAppStore } from "../../store";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { page } from "../../../tests/records";
import { AppLayout } from "./AppLayout";
import { globalKeyGuard } from "./globalKeyGuard";
import { applyTheme } from "./theme";

const editorMounts: string[] = [];
let editorProps: Record<string, unknown> = {};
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
vi.mock("../PageEditor", () => ({
  PageEditor: (props: Record<string, unknown>) => {
    editorProps = props;
    editorRenders += 1;
    useEffect(() => {
      editorMounts.push(String(props.title));
    }, []);
    return <div data-testid="page-editor">{String(props.title)}</div>;
  },
}));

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

beforeEach(() => {
  resetStore();
  editorMounts.length = 0;
  editorProps = {};
  document.documentElement.className = "";
  fakeMatchMedia(false);
  transport = installFakeTransport({
    get_workspaces: [],
    get_pages: [],
    get_all_settings: [],
    get_todos: [],
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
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
    expect(await screen.findByTestId("page-editor")).toHaveTextContent("Restored");
    act(() => useAppStore.getState().selectPage("gone"));
    expect(screen.queryByTestId("page-editor")).toBeNull();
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
    expect(screen.queryByTestId("page-editor")).toBeNull();
  });

  test("the editor gets empty text for null content and is made afresh per page", () => {
    const pages = [page("p1"), page("p2", { content: '{"type":"doc"}' })];
    transport.on("get_pages", pages);
    useAppStore.setState({ pages, selectedPageId: "p1" });
    render(<AppLayout />);
    expect(editorProps).toMatchObject({ content: "", title: "Page p1" });
    act(() => useAppStore.setState({ selectedPageId: "p2" }));
    expect(editorProps).toMatchObject({ content: '{"type":"doc"}', title: "Page p2" });
    act(() => useAppStore.setState({ pages: [page("p1"), page("p2", { title: "Same page" })] }));
    expect(editorMounts).toEqual(["Page p1", "Page p2"]);
  });

  test("each edit saves at once the record as the store holds it then", async () => {
    transport.on("get_pages", [page("p1")]);
    useAppStore.setState({ pages: [page("p1")], selectedPageId: "p1" });
    render(<AppLayout />);
    // The start-up loads go out after the first frame; their replies must not land mid-test.
    await waitFor(() => expect(transport.commands()).toContain("get_todos"));
    await act(flush);
    transport.calls.length = 0;
    const { onChange, onTitleChange } = editorProps as {
      onChange: (text: string) => void;
      onTitleChange: (text: string) => void;
    };
    act(() => onChange('{"type":"doc","content":[]}'));
    act(() => onTitleChange("New title"));
    expect(transport.commands()).toEqual(["update_page", "update_page"]);
    expect(transport.calls[1].args).toMatchObject({
      title: "New title",
      content: '{"type":"doc","content":[]}',
    });
    expect(useAppStore.getState().pages[0]).toMatchObject({ title: "New title" });
  });

  test("the editor is always handed the page as the store holds it now", async () => {
    const first = '{"type":"doc","content":[]}';
    transport.on("get_pages", [page("p1", { content: first })]);
    useAppStore.setState({ pages: [page("p1", { content: first })], selectedPageId: "p1" });
    render(<AppLayout />);
    // The start-up loads go out after the first frame; their replies must not land mid-test.
    await waitFor(() => expect(transport.commands()).toContain("get_todos"));
    await act(flush);
    const { onChange } = editorProps as { onChange: (text: string) => void };
    for (const text of ["a", "ab", "abc"]) act(() => onChange(`{"type":"doc","text":"${text}"}`));
    expect(useAppStore.getState().pages[0]!.content).toBe('{"type":"doc","text":"abc"}');
    expect(editorProps).toMatchObject({ content: '{"type":"doc","text":"abc"}' });
    // A render for something else entirely hands the same, current text.
    act(() => useAppStore.getState().setSidebarWidth(320));
    expect(editorProps).toMatchObject({ content: '{"type":"doc","text":"abc"}' });
    act(() => useAppStore.setState({ pages: [page("p1", { content: first, title: "Renamed" })] }));
    expect(editorProps).toMatchObject({ content: first, title: "Renamed" });
  });

  test("a failed save shows its notice over the editor and still over the to-do view", async () => {
    transport.on("get_pages", [page("p1")]);
    useAppStore.setState({ pages: [page("p1")], selectedPageId: "p1" });
    render(<AppLayout />);
    // The start-up loads go out after the first frame; their replies must not land mid-test.
    await waitFor(() => expect(transport.commands()).toContain("get_todos"));
    await act(flush);
    transport.fail("update_page", "database or disk is full");
    transport.fail("set_setting", "database or disk is full");
    act(() => (editorProps as { onTitleChange: (text: string) => void }).onTitleChange("Lost?"));
    await act(flush);
    expect(screen.getByRole("alert")).toHaveTextContent("Not saved: database or disk is full");
    expect(screen.getByTestId("page-editor")).toHaveTextContent("Lost?");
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
