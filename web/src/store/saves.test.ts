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

  test("a reloaded list keeps every edit not stored yet, with its notice and re-sends, and shows the stored others", async () => {
    vi.useFakeTimers();
    onTestFinished(() => void vi.useRealTimers());
    const ids = ["t1", "t2", "t3", "t4", "t5"];
    useAppStore.setState({ todos: ids.map((id) => todo(id)) });
    const foreignKey = "FOREIGN KEY constraint failed";
    let answerT4!: (value: unknown) => void;
    transport.on("update_todo", ({ id }: Record<string, unknown>) => {
      if (id === "t3") throw new Error(foreignKey);
      if (id === "t4") return new Promise((resolve) => (answerT4 = resolve));
      throw new Error(full);
    });
    // t1 fails for a passing reason and t3 is refused for good before the load goes out; t4's
    // save is still under way when the load answers; t2 is edited while the load is on its way.
    await state().updateTodo(todo("t1", { completed: true }));
    await state().updateTodo(todo("t3", { title: "refused" }));
    const t4Saved = state().updateTodo(todo("t4", { title: "under way" }));
    let answer!: (todos: unknown) => void;
    transport.on("get_todos", () => new Promise((resolve) => (answer = resolve)));
    const loading = state().loadTodos();
    await state().updateTodo(todo("t2", { title: "newer" }));
    // The store holds what it held before the edits; t5 was changed there meanwhile.
    answer([...ids.slice(0, 4).map((id) => todo(id)), todo("t5", { title: "stored" })]);
    await loading;
    const shown = () => state().todos.map((t) => [t.id, t.completed, t.title]);
    expect(shown()).toEqual([
      ["t1", true, "Todo t1"],
      ["t2", false, "newer"],
      ["t3", false, "Todo t3"],
      ["t4", false, "under way"],
      ["t5", false, "stored"],
    ]);
    expect(failed()).toEqual([
      ["todo:t1", full],
      ["todo:t2", full],
    ]);

    // Once saves pass again, both are sent again by themselves; the lasting refusal never is.
    answerT4(null);
    await t4Saved;
    transport.calls.length = 0;
    transport.on("update_todo", null);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(transport.calls.map((c) => [c.args.id, c.args.completed, c.args.title])).toEqual([
      ["t1", true, "Todo t1"],
      ["t2", false, "newer"],
    ]);
    expect(failed()).toEqual([]);
    // Stored now, they show what a later load brings.
    transport.on("get_todos", [todo("t1", { title: "from the store" }), todo("t2")]);
    await state().loadTodos();
    expect(shown()).toEqual([
      ["t1", false, "from the store"],
      ["t2", false, "Todo t2"],
    ]);
  });

  test("pages and settings loaded again keep theirs too, and closing names them", async () => {
    vi.useFakeTimers();
    onTestFinished(() => void vi.useRealTimers());
    const locked = "database is locked";
    useAppStore.setState({ pages: [page("p1"), page("p2")] });
    for (const command of ["update_page", "set_setting"]) transport.fail(command, locked);
    await state().updatePage(page("p1", { content: "typed" }));
    state().setTheme("dark");
    await vi.advanceTimersByTimeAsync(0);
    transport.on("get_pages", [page("p1"), page("p2", { title: "stored" })]);
    transport.on("get_all_settings", [
      { key: "theme", value: "light" },
      { key: "last_view", value: "editor" },
    ]);
    await state().loadPages();
    await state().loadSettings();
    expect(state().pages.map((p) => [p.id, p.title, p.content])).toEqual([
      ["p1", "Page p1", "typed"],
      ["p2", "stored", null],
    ]);
    expect(state().theme).toBe("dark");
    expect(state().settings).toEqual([
      { key: "theme", value: "dark" },
      { key: "last_view", value: "editor" },
    ]);
    expect(failed()).toEqual([
      ["page:p1", locked],
      ["setting:theme", locked],
    ]);
    const names = state().unsavedOnClose(100);
    await vi.advanceTimersByTimeAsync(100);
    await expect(names).resolves.toEqual(['Page "Page p1"', "Setting theme"]);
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
