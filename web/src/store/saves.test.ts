// Failed saves against a fake command bridge: which failure decides, what is sent again by
// itself and when, and what a reloaded list or a delete does to them.
import { beforeEach, describe, expect, onTestFinished, test, vi } from "vitest";
import { useAppStore } from ".";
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

describe("failed saves", () => {
  // Each failure as "kind:id" and its error text.
  const failed = () =>
    state().saveFailures.map(({ record, error }) => [`${record.kind}:${record.id}`, error]);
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
