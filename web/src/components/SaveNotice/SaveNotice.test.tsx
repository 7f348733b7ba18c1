// The notice of failed saves against a fake command bridge: a failing save of a page, a to-do
// or a setting shows "Not saved: " with the command's error text, the console line stays as
// before, and the next successful save of that record takes the notice away.
import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore, type AppState } from "../../store";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { page, todo } from "../../../tests/records";
import { SaveNotice } from "./SaveNotice";

let transport: ReturnType<typeof installFakeTransport>;
let consoleError: ReturnType<typeof vi.spyOn>;
const state = () => useAppStore.getState();

beforeEach(() => {
  resetStore();
  useAppStore.setState({ pages: [page("p1")], todos: [todo("t1")] });
  transport = installFakeTransport();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

const rows: {
  name: string;
  command: string;
  log: string;
  save: (s: AppState, n: number) => Promise<void>;
}[] = [
  {
    name: "page body",
    command: "update_page",
    log: "Failed to save page:",
    save: (s, n) => s.updatePage(page("p1", { content: `{"n":${n}}` })),
  },
  {
    name: "page title",
    command: "update_page",
    log: "Failed to save page:",
    save: (s, n) => s.updatePage(page("p1", { title: `Title ${n}` })),
  },
  {
    name: "to-do",
    command: "update_todo",
    log: "Failed to update todo:",
    save: (s, n) => s.updateTodo(todo("t1", { completed: n % 2 === 1 })),
  },
  {
    name: "setting",
    command: "set_setting",
    log: "Failed to save setting:",
    save: (s, n) => s.saveSetting("theme", n % 2 === 1 ? "dark" : "light"),
  },
];

describe.each(rows)("a failed save of a $name", (row) => {
  test("shows the notice until the next save of it succeeds", async () => {
    const { container } = render(<SaveNotice />);
    expect(container).toBeEmptyDOMElement();

    transport.fail(row.command, "database or disk is full");
    await act(() => row.save(state(), 1));
    expect(screen.getByRole("alert")).toHaveTextContent("Not saved: database or disk is full");
    expect(consoleError).toHaveBeenCalledWith(row.log, "database or disk is full");

    // Still failing: the notice stays, with the newest text.
    transport.fail(row.command, "disk I/O error");
    await act(() => row.save(state(), 2));
    expect(screen.getByRole("alert")).toHaveTextContent("Not saved: disk I/O error");

    transport.on(row.command, null);
    await act(() => row.save(state(), 3));
    await act(flush);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(transport.commands()).toEqual([row.command, row.command, row.command]);
  });
});

test("the notice shows the newest failure, then the older one's once the newer record is saved", async () => {
  render(<SaveNotice />);
  transport.fail("update_todo", "database is locked");
  transport.fail("update_page", "database or disk is full");
  await act(() => state().updateTodo(todo("t1", { title: "Kept" })));
  await act(() => state().updatePage(page("p1", { content: "{}" })));
  expect(screen.getByRole("alert")).toHaveTextContent("Not saved: database or disk is full");

  transport.on("update_page", null);
  await act(() => state().updatePage(page("p1", { content: "{ }" })));
  await act(flush);
  // The page is stored; the to-do was sent again and is still refused.
  expect(screen.getByRole("alert")).toHaveTextContent("Not saved: database is locked");
});

test("a failed load shows beside a failed save, and goes once that load succeeds", async () => {
  render(<SaveNotice />);
  transport.fail("get_todos", "Integer 4294967296 out of range at index 3");
  await act(() => state().loadTodos());
  expect(screen.getByRole("alert")).toHaveTextContent(
    "Not loaded: Integer 4294967296 out of range at index 3",
  );
  expect(consoleError).toHaveBeenCalledWith(
    "Failed to load todos:",
    "Integer 4294967296 out of range at index 3",
  );
  // The to-dos held before stay; nothing is shown as if there were none.
  expect(state().todos.map((t) => t.id)).toEqual(["t1"]);

  transport.fail("update_page", "database is locked");
  await act(() => state().updatePage(page("p1", { content: "{}" })));
  expect(screen.getByRole("alert")).toHaveTextContent(
    "Not loaded: Integer 4294967296 out of range at index 3Not saved: database is locked",
  );

  transport.on("get_todos", [todo("t1")]);
  await act(() => state().loadTodos());
  expect(screen.getByRole("alert")).toHaveTextContent(/^Not saved: database is locked$/);
});
