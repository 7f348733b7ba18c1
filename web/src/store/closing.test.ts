// The page's answer when the window is asked to close: failed saves are sent again, saves under
// way are waited for within a bound, and what is still not stored is named.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore } from ".";
import { CLOSE_WAIT_MS, answerCloseQuestions, sendOnClose, type CloseWrite } from "./closing";
import { flush, installFakeTransport, resetStore } from "../../tests/fakeTransport";
import { page, todo } from "../../tests/records";

let transport: ReturnType<typeof installFakeTransport>;
const full = "database or disk is full";
const state = () => useAppStore.getState();
const unsavedOnClose = (waitMs?: number) => state().unsavedOnClose(waitMs);
const sent = () => transport.calls.map((c) => [c.command, c.args.id ?? c.args.key]);

beforeEach(() => {
  resetStore();
  transport = installFakeTransport();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

/** Makes a page, a to-do and a setting fail to save; the transport's calls are then cleared. */
async function failThree() {
  useAppStore.setState({
    pages: [page("p1", { title: "Trip notes" }), page("p2", { title: "" })],
    todos: [todo("t1", { title: "Buy milk" })],
  });
  for (const command of ["update_page", "update_todo", "set_setting"])
    transport.fail(command, full);
  await state().updatePage(page("p1", { title: "Trip notes", content: "{}" }));
  await state().updateTodo(todo("t1", { title: "Buy milk", completed: true }));
  await state().saveSetting("theme", "dark");
  await flush();
  expect(state().saveFailures).toHaveLength(3);
  transport.calls.length = 0;
}

describe("unsavedOnClose", () => {
  test("with everything saved it answers at once with nothing and sends nothing", async () => {
    await expect(unsavedOnClose()).resolves.toEqual([]);
    expect(transport.calls).toEqual([]);
  });

  test("failed saves are sent again; once they pass nothing is left to name", async () => {
    await failThree();
    for (const command of ["update_page", "update_todo", "set_setting"])
      transport.on(command, null);
    await expect(unsavedOnClose()).resolves.toEqual([]);
    expect(sent()).toEqual([
      ["update_page", "p1"],
      ["update_todo", "t1"],
      ["set_setting", "theme"],
    ]);
    expect(transport.calls[0].args).toMatchObject({ content: "{}" });
    expect(state().saveFailures).toEqual([]);
    expect(state().settings).toEqual([{ key: "theme", value: "dark" }]);
  });

  test("what still fails is named after it was sent again", async () => {
    await failThree();
    transport.on("update_todo", null);
    transport.fail("update_page", full);
    await state().updatePage(page("p2", { title: "" }));
    await flush();
    transport.calls.length = 0;
    const names = await unsavedOnClose();
    expect(names.sort()).toEqual(['Page "Trip notes"', 'Page "Untitled"', "Setting theme"]);
    expect(new Set(sent().map((call) => call.join(" ")))).toEqual(
      new Set(["update_page p1", "update_todo t1", "set_setting theme", "update_page p2"]),
    );
  });

  test("a save under way is waited for, and a newer one is not overtaken by its old failure", async () => {
    transport.fail("update_page", full);
    await state().updatePage(page("p1", { title: "Old" }));
    let release!: (value: unknown) => void;
    transport.on("update_page", () => new Promise((resolve) => (release = resolve)));
    const newer = state().updatePage(page("p1", { title: "New" }));
    transport.calls.length = 0;
    const answer = unsavedOnClose();
    await flush();
    expect(transport.calls).toEqual([]); // the failed "Old" is not sent over "New"
    release(null);
    await expect(answer).resolves.toEqual([]);
    await newer;
    expect(state().saveFailures).toEqual([]);
  });

  test("a save that does not answer in time is named when the wait ends", async () => {
    vi.useFakeTimers();
    useAppStore.setState({ todos: [todo("t1", { title: "Call back" })] });
    let release!: (value: unknown) => void;
    transport.on("update_todo", () => new Promise((resolve) => (release = resolve)));
    const saving = state().updateTodo(todo("t1", { title: "Call back" }));
    try {
      let answer: string[] | undefined;
      void unsavedOnClose().then((names) => (answer = names));
      await vi.advanceTimersByTimeAsync(CLOSE_WAIT_MS - 1);
      expect(answer).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(answer).toEqual(['To-do "Call back"']);
    } finally {
      release(null);
      await saving;
    }
  });
});

test("the page gives its answer to the transport, which the shell asks", async () => {
  let asked: ((waitMs?: number) => Promise<unknown>) | undefined;
  window.__QUILLMARSH_TRANSPORT__!.onCloseAsked = (answer) => (asked = answer);
  answerCloseQuestions(state().unsavedOnClose);
  transport.fail("set_setting", full);
  await state().saveSetting("last_view", "todo");
  await expect(asked!()).resolves.toEqual(["Setting last_view"]);
});

describe("closeAnswer", () => {
  /** A promise and what settles it, as a write under way that the test answers. */
  function pending() {
    let settle!: { resolve: (value: unknown) => void; reject: (error: Error) => void };
    const done = new Promise((resolve, reject) => (settle = { resolve, reject }));
    return { done, ...settle };
  }

  test("what failed is lost, what is still under way is being saved", async () => {
    vi.useFakeTimers();
    useAppStore.setState({ todos: [todo("t1", { title: "Call back" })] });
    transport.fail("set_setting", full);
    await state().saveSetting("theme", "dark");
    let release!: (value: unknown) => void;
    transport.on("update_todo", () => new Promise((resolve) => (release = resolve)));
    void state().updateTodo(todo("t1", { title: "Call back" }));
    try {
      const answer = state().closeAnswer();
      await vi.advanceTimersByTimeAsync(CLOSE_WAIT_MS);
      await expect(answer).resolves.toEqual({
        unsaved: ["Setting theme"],
        saving: ['To-do "Call back"'],
      });
    } finally {
      release(null);
    }
  });

  test("writes sent by registered senders are waited for and named by how they ended", async () => {
    vi.useFakeTimers();
    const [refused, stored, slow] = [pending(), pending(), pending()];
    const sent: string[] = [];
    /** A sender that sends `write` once, as an edit does, and then forgets itself. */
    const once = (label: string, write?: CloseWrite) => {
      const forget = sendOnClose(() => {
        forget();
        sent.push(label);
        return write;
      });
    };
    once("held setting");
    once("rename", { done: refused.done, name: 'Workspace "Plans"' });
    once("create", { done: stored.done, name: 'New to-do "Milk"' });
    // A sender whose write is still under way hands it back again: it is one write.
    const bread = { done: slow.done, name: 'New to-do "Bread"' };
    sendOnClose(() => (sent.push("slow"), bread));
    const answer = state().closeAnswer(500);
    expect(sent).toEqual(["held setting", "rename", "create", "slow"]);
    refused.reject(new Error(full));
    stored.resolve(null);
    await vi.advanceTimersByTimeAsync(499);
    let answered = false;
    void answer.then(() => (answered = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(answered).toBe(false); // "Bread" is still on its way
    await vi.advanceTimersByTimeAsync(1);
    await expect(answer).resolves.toEqual({
      unsaved: ['Workspace "Plans"'],
      saving: ['New to-do "Bread"'],
    });
    // A later question waits for the write still under way, and names it by its end.
    const later = state().closeAnswer();
    slow.reject(new Error(full));
    await vi.advanceTimersByTimeAsync(0);
    await expect(later).resolves.toEqual({ unsaved: ['New to-do "Bread"'], saving: [] });
  });

  test("the wait is never longer than CLOSE_WAIT_MS, whatever the shell allows", async () => {
    vi.useFakeTimers();
    const slow = pending();
    sendOnClose(() => ({ done: slow.done, name: "a write" }));
    let answer: unknown;
    void state()
      .closeAnswer(60_000)
      .then((names) => (answer = names));
    await vi.advanceTimersByTimeAsync(CLOSE_WAIT_MS);
    expect(answer).toEqual({ unsaved: [], saving: ["a write"] });
  });

  test("a reset forgets the registered senders and the writes they sent", async () => {
    const send = vi.fn();
    sendOnClose(send);
    resetStore();
    await expect(state().closeAnswer()).resolves.toEqual({ unsaved: [], saving: [] });
    expect(send).not.toHaveBeenCalled();
  });
});
