// Failed writes other than saves (creates, renames and moves of workspaces, deletes) against a
// fake command bridge: which later outcome takes each failure away, which does not, and what
// they share with failed saves and what not.
import { beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore } from ".";
import { installFakeTransport, resetStore } from "../../tests/fakeTransport";
import { page, todo, workspace } from "../../tests/records";

let transport: ReturnType<typeof installFakeTransport>;

beforeEach(() => {
  resetStore();
  transport = installFakeTransport();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const state = () => useAppStore.getState();
const locked = "database is locked";
/** Each failed write as "write kind:id" (no id: a create) and its error text. */
const failed = () =>
  state().writeFailures.map(({ write, record, error }) => [
    `${write} ${record.kind}${record.id === null ? "" : `:${record.id}`}`,
    error,
  ]);
/** Runs a write that is expected to fail, as the components do: they catch and log it. */
const refused = (write: Promise<unknown>) => expect(write).rejects.toBe(locked);

describe("a failed write goes only", () => {
  test("with a later success of the same write of the same record", async () => {
    useAppStore.setState({ workspaces: [workspace("w1"), workspace("w2")] });
    transport.fail("update_workspace", locked);
    transport.fail("create_workspace", locked);
    await refused(state().updateWorkspace(workspace("w1", { name: "Renamed" })));
    await refused(state().createWorkspace("Untitled"));
    expect(failed()).toEqual([
      ["update workspace:w1", locked],
      ["create workspace", locked],
    ]);

    transport.on("update_workspace", null);
    transport.on("create_workspace", workspace("w3"));
    await state().updateWorkspace(workspace("w2", { name: "Other" }));
    await state().createPage("Untitled");
    expect(failed()).toEqual([
      ["update workspace:w1", locked],
      ["create workspace", locked],
    ]);
    await state().createWorkspace("Untitled");
    expect(failed()).toEqual([["update workspace:w1", locked]]);
    await state().updateWorkspace(workspace("w1", { position: 4 }));
    expect(failed()).toEqual([]);
  });

  test("with the record's deletion, which takes all of its failures along", async () => {
    useAppStore.setState({ workspaces: [workspace("w1")], pages: [page("p1")] });
    transport.fail("update_workspace", locked);
    transport.fail("delete_workspace", locked);
    transport.fail("update_page", locked);
    await refused(state().updateWorkspace(workspace("w1", { name: "Renamed" })));
    await refused(state().deleteWorkspace("w1"));
    await state().updatePage(page("p1", { title: "Edited" }));
    transport.on("delete_workspace", null);
    await state().deleteWorkspace("w1");
    expect(failed()).toEqual([]);
    expect(state().saveFailures.map((f) => f.record)).toEqual([{ kind: "page", id: "p1" }]);
  });

  test("with a load of its list asked for after it", async () => {
    useAppStore.setState({ todos: [todo("t1"), todo("t2")] });
    transport.fail("delete_todo", locked);
    await refused(state().deleteTodo("t1"));
    let answer!: (todos: unknown) => void;
    transport.on("get_todos", () => new Promise((resolve) => (answer = resolve)));
    const loading = state().loadTodos();
    // Failed while the load is on its way: the list it brings may not show this one's outcome.
    await refused(state().deleteTodo("t2"));
    answer([todo("t1"), todo("t2")]);
    await loading;
    expect(failed()).toEqual([["delete todo:t2", locked]]);
  });
});

test("a late reply to an older write does not undo what a newer one's reply decided", async () => {
  useAppStore.setState({ workspaces: [workspace("w1")] });
  let rejectOld!: (error: Error) => void;
  transport.on("update_workspace", () => new Promise((_resolve, reject) => (rejectOld = reject)));
  const older = state().updateWorkspace(workspace("w1", { name: "A" }));
  transport.on("update_workspace", null);
  await state().updateWorkspace(workspace("w1", { name: "AB" }));
  rejectOld(new Error(locked));
  await refused(older);
  expect(failed()).toEqual([]);
});

test("failed writes are neither sent again by themselves nor named when the window closes", async () => {
  vi.useFakeTimers();
  try {
    useAppStore.setState({ pages: [page("p1")] });
    transport.fail("delete_page", locked);
    transport.fail("create_page", locked);
    await refused(state().deletePage("p1"));
    await refused(state().createPage("Untitled"));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(transport.commands()).toEqual(["delete_page", "create_page"]);
    const names = state().unsavedOnClose();
    await vi.advanceTimersByTimeAsync(0);
    await expect(names).resolves.toEqual([]);
    expect(transport.commands()).toEqual(["delete_page", "create_page"]);
    expect(failed()).toHaveLength(2);
  } finally {
    vi.useRealTimers();
  }
});
