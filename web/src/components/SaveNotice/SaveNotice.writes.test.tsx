// The notice of failed writes against a fake command bridge: a create, rename, move or delete
// of a workspace, page or to-do that fails shows "Not saved: " with the command's error text,
// as a failed save does, and goes once that write of the record succeeds. The console lines
// stay the components' own.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore, type AppState } from "../../store";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { page, todo, workspace } from "../../../tests/records";
import { Sidebar } from "../Sidebar";
import { TodoList } from "../TodoList";
import { SaveNotice } from "./SaveNotice";

let transport: ReturnType<typeof installFakeTransport>;
let consoleError: ReturnType<typeof vi.spyOn>;
const state = () => useAppStore.getState();
const notice = () => screen.queryByRole("alert");

beforeEach(() => {
  resetStore();
  useAppStore.setState({
    workspaces: [workspace("w1")],
    pages: [page("p1")],
    todos: [todo("t1")],
  });
  transport = installFakeTransport({ get_app_version: "1.0.3", get_todos: [todo("t1")] });
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

const rows: {
  name: string;
  command: string;
  reply: unknown;
  write: (s: AppState) => Promise<unknown>;
}[] = [
  {
    name: "creating a workspace",
    command: "create_workspace",
    reply: workspace("w2"),
    write: (s) => s.createWorkspace("Untitled"),
  },
  {
    name: "renaming or moving a workspace",
    command: "update_workspace",
    reply: null,
    write: (s) => s.updateWorkspace(workspace("w1", { name: "Renamed", position: 2 })),
  },
  {
    name: "deleting a workspace",
    command: "delete_workspace",
    reply: null,
    write: (s) => s.deleteWorkspace("w1"),
  },
  {
    name: "creating a page",
    command: "create_page",
    reply: page("p2"),
    write: (s) => s.createPage("Untitled", "w1"),
  },
  {
    name: "deleting a page",
    command: "delete_page",
    reply: null,
    write: (s) => s.deletePage("p1"),
  },
  {
    name: "creating a to-do",
    command: "create_todo",
    reply: todo("t2"),
    write: (s) => s.createTodo("Buy milk"),
  },
  {
    name: "deleting a to-do",
    command: "delete_todo",
    reply: null,
    write: (s) => s.deleteTodo("t1"),
  },
];

describe.each(rows)("a failure $name", (row) => {
  test("shows the notice until that write succeeds, and still rejects", async () => {
    const { container } = render(<SaveNotice />);
    expect(container).toBeEmptyDOMElement();
    const before = state();

    transport.fail(row.command, "database or disk is full");
    await act(() => expect(row.write(state())).rejects.toBe("database or disk is full"));
    expect(notice()).toHaveTextContent(/^Not saved: database or disk is full$/);
    for (const key of ["workspaces", "pages", "todos"] as const) {
      expect(state()[key]).toBe(before[key]);
    }

    // Still failing: the notice stays, with the newest text.
    transport.fail(row.command, "disk I/O error");
    await act(() => expect(row.write(state())).rejects.toBe("disk I/O error"));
    expect(notice()).toHaveTextContent(/^Not saved: disk I\/O error$/);

    transport.on(row.command, row.reply);
    await act(() => row.write(state()));
    expect(notice()).toBeNull();
    // The store logs nothing of its own: the component that asked does.
    expect(consoleError).not.toHaveBeenCalled();
  });
});

test("the notice shows the newest failure, a save's or a write's", async () => {
  render(<SaveNotice />);
  transport.fail("update_page", "database is locked");
  transport.fail("delete_todo", "database or disk is full");
  await act(() => state().updatePage(page("p1", { title: "Edited" })));
  await act(() =>
    state()
      .deleteTodo("t1")
      .catch(() => undefined),
  );
  expect(notice()).toHaveTextContent(/^Not saved: database or disk is full$/);
  transport.fail("update_page", "disk I/O error");
  await act(() => state().updatePage(page("p1", { title: "Edited again" })));
  expect(notice()).toHaveTextContent(/^Not saved: disk I\/O error$/);
  transport.on("update_page", null);
  await act(() => state().updatePage(page("p1", { title: "Stored" })));
  await act(flush);
  expect(notice()).toHaveTextContent(/^Not saved: database or disk is full$/);
});

test("a delete refused in the sidebar shows beside its open question, until Delete works", async () => {
  render(
    <>
      <Sidebar />
      <SaveNotice />
    </>,
  );
  transport.fail("delete_page", "database is locked");
  const row = document.querySelector<HTMLElement>('[data-node-id="p1"]')!;
  fireEvent.click(within(row).getByTitle("Delete"));
  const confirm = () => screen.getByText("Delete", { selector: ".confirm-btn" });
  fireEvent.click(confirm());
  await waitFor(() => expect(notice()).toHaveTextContent("Not saved: database is locked"));
  expect(consoleError).toHaveBeenCalledWith("Failed to delete:", "database is locked");
  expect(document.querySelector(".confirm-dialog")).not.toBeNull();

  transport.on("delete_page", null);
  fireEvent.click(confirm());
  await waitFor(() => expect(document.querySelector(".confirm-dialog")).toBeNull());
  expect(notice()).toBeNull();
});

test("a to-do refused at the entry shows the notice; the next create that works takes it away", async () => {
  const user = userEvent.setup();
  render(
    <>
      <TodoList />
      <SaveNotice />
    </>,
  );
  await act(flush);
  const entry = screen.getByPlaceholderText("What needs to be done? (use #tag to add tags)");
  transport.fail("create_todo", "database or disk is full");
  await user.type(entry, "Mend the fence{Enter}");
  await act(flush);
  expect(notice()).toHaveTextContent("Not saved: database or disk is full");
  expect(consoleError).toHaveBeenCalledWith("Failed to create todo:", "database or disk is full");
  expect(entry).toHaveValue("Mend the fence");

  transport.on("create_todo", todo("t2", { title: "Mend the fence" }));
  await user.type(entry, "{Enter}");
  await act(flush);
  expect(notice()).toBeNull();
  expect(entry).toHaveValue("");
});
