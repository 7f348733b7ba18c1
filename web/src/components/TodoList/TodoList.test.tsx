// The to-do view over the real store and a fake command bridge: the keys of the entry and
// tag fields, what a submitted entry sends, the inline edits ending once, the tag filter
// falling away, "Clear completed" stopping at its first failure, and the entry and the edits
// saved when the window is asked to close.
import { beforeEach, describe, expect, test, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useAppStore, type Todo } from "../../store";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { todo } from "../../../tests/records";
import { TodoList } from "./TodoList";

/** A bridge that keeps the to-dos in memory, as the commands would. */
function todoBridge(initial: Todo[]) {
  let stored = [...initial];
  let next = 0;
  const bridge = installFakeTransport({
    get_todos: () => stored,
    create_todo: (args: Record<string, unknown>) => {
      const created = todo(`new-${next++}`, {
        title: args.title as string,
        due_date: (args.dueDate as string | null) ?? null,
        tags: args.tags as string[],
        position: Math.max(-1, ...stored.map((t) => t.position)) + 1,
      });
      stored = [...stored, created];
      return created;
    },
    update_todo: () => null,
    delete_todo: (args: Record<string, unknown>) => {
      stored = stored.filter((t) => t.id !== args.id);
      return null;
    },
  });
  return { ...bridge, stored: () => stored };
}

async function show(initial: Todo[] = []) {
  const bridge = todoBridge(initial);
  render(<TodoList />);
  await act(flush);
  return bridge;
}

const entryField = () =>
  screen.getByPlaceholderText("What needs to be done? (use #tag to add tags)");
const tagField = () => document.querySelector<HTMLInputElement>(".todo-tag-input")!;
const rowTitles = () =>
  [...document.querySelectorAll(".todo-item-title")].map((el) => el.textContent);
const argsOf = (bridge: ReturnType<typeof todoBridge>, command: string) =>
  bridge.calls.filter((call) => call.command === command).map((call) => call.args);

beforeEach(() => resetStore());

describe("entry", () => {
  test("chips come first, title tags follow, and the entry empties and takes the focus", async () => {
    const user = userEvent.setup();
    const bridge = await show();
    await user.type(tagField(), "home{Enter} urgent {Enter}urgent{Enter}");
    expect([...document.querySelectorAll(".todo-tag-chip")].map((c) => c.textContent)).toEqual([
      "home",
      "urgent",
    ]);
    expect(tagField()).toHaveValue("");
    expect(tagField().placeholder).toBe("");

    await user.type(entryField(), "Pay #urgent #bills{Shift>}{Enter}{/Shift}");
    expect(argsOf(bridge, "create_todo")).toEqual([]);
    await user.type(entryField(), "{Enter}");
    await act(flush);
    expect(argsOf(bridge, "create_todo")).toEqual([
      { title: "Pay", dueDate: null, tags: ["home", "urgent", "bills"] },
    ]);
    expect(entryField()).toHaveValue("");
    expect(entryField()).toHaveFocus();
    expect(document.querySelectorAll(".todo-tag-chip")).toHaveLength(0);
    expect(rowTitles()).toEqual(["Pay"]);
  });

  test.each([
    ["{Enter}", true],
    ["{Control>}{Enter}{/Control}", true],
    ["{Meta>}{Enter}{/Meta}", true],
    ["{Shift>}{Control>}{Enter}{/Control}{/Shift}", true],
    ["{Shift>}{Enter}{/Shift}", false],
  ])("%s in the entry line submits: %s", async (keys, submits) => {
    const user = userEvent.setup();
    const bridge = await show();
    await user.type(entryField(), "Task");
    await user.keyboard(keys);
    await act(flush);
    expect(argsOf(bridge, "create_todo")).toHaveLength(submits ? 1 : 0);
  });

  test("a tags-only entry enables the button but creates nothing and stays", async () => {
    const user = userEvent.setup();
    const bridge = await show();
    await user.type(entryField(), "#later");
    const add = screen.getByTitle("Add todo");
    expect(add).toBeEnabled();
    await user.click(add);
    await act(flush);
    expect(argsOf(bridge, "create_todo")).toEqual([]);
    expect(entryField()).toHaveValue("#later");
  });

  test("Enter in the empty tag field submits; Backspace there drops the last chip", async () => {
    const user = userEvent.setup();
    const bridge = await show();
    expect(screen.getByTitle("Add todo")).toBeDisabled();
    await user.type(tagField(), "a{Enter}b{Enter}{Backspace}");
    expect([...document.querySelectorAll(".todo-tag-chip")].map((c) => c.textContent)).toEqual([
      "a",
    ]);
    await user.type(entryField(), "Call#work");
    await user.type(tagField(), "{Enter}");
    await act(flush);
    expect(argsOf(bridge, "create_todo")).toEqual([
      { title: "Call", dueDate: null, tags: ["a", "work"] },
    ]);
  });

  test("a failed create keeps the entry", async () => {
    const user = userEvent.setup();
    const bridge = await show();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.fail("create_todo", "disk full");
    await user.type(entryField(), "Keep me #x{Enter}");
    await act(flush);
    expect(entryField()).toHaveValue("Keep me #x");
    expect(error).toHaveBeenCalledWith("Failed to create todo:", "disk full");
    expect(document.querySelector(".todo-empty")).toHaveTextContent("No active todos.");
  });
});

describe("inline edits", () => {
  test("title: Escape drops the edit, Enter saves the trimmed text once", async () => {
    const user = userEvent.setup();
    const bridge = await show([todo("a", { title: "Old" })]);
    await user.dblClick(screen.getByText("Old"));
    const field = document.querySelector<HTMLInputElement>(".todo-edit-input")!;
    expect(field).toHaveFocus();
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 3]);
    await user.type(field, "Gone{Escape}");
    expect(argsOf(bridge, "update_todo")).toEqual([]);
    expect(rowTitles()).toEqual(["Old"]);

    await user.dblClick(screen.getByText("Old"));
    await user.keyboard("  New #not-a-tag  {Enter}");
    await act(flush);
    expect(argsOf(bridge, "update_todo").map((a) => a.title)).toEqual(["New #not-a-tag"]);
    expect(rowTitles()).toEqual(["New #not-a-tag"]);
  });

  test("tag addition: a duplicate or blank tag saves nothing, a new one is appended on blur", async () => {
    const user = userEvent.setup();
    const bridge = await show([todo("a", { tags: ["x"] })]);
    for (const text of ["x{Enter}", "   {Enter}", "typed{Escape}"]) {
      await user.click(screen.getByTitle("Add tag"));
      expect(screen.getByPlaceholderText("tag")).toHaveFocus();
      await user.keyboard(text);
    }
    expect(argsOf(bridge, "update_todo")).toEqual([]);
    await user.click(screen.getByTitle("Add tag"));
    expect(screen.getByPlaceholderText("tag")).toHaveValue("");
    await user.keyboard(" y ");
    await user.click(document.body);
    await act(flush);
    expect(argsOf(bridge, "update_todo").map((a) => a.tags)).toEqual([["x", "y"]]);
  });
});

test("a tag filter whose tag leaves the filtered to-dos is cleared", async () => {
  const user = userEvent.setup();
  await show([
    todo("open", { tags: ["work"], position: 1 }),
    todo("done", { completed: true, tags: ["home"] }),
  ]);
  await user.click(screen.getByRole("button", { name: "work" }));
  expect(screen.getByRole("button", { name: "work" })).toHaveClass("is-active");
  await user.click(screen.getByRole("button", { name: "Completed (1)" }));
  expect(screen.getByRole("button", { name: "All" })).toHaveClass("is-active");
  await user.click(screen.getByRole("button", { name: "Active (1)" }));
  expect(screen.getByRole("button", { name: "All" })).toHaveClass("is-active");
  expect(rowTitles()).toEqual(["Todo open"]);
});

test("Clear completed deletes one after another and stops at the first failure", async () => {
  const user = userEvent.setup();
  const bridge = await show([
    todo("d1", { completed: true }),
    todo("open"),
    todo("d2", { completed: true }),
    todo("d3", { completed: true }),
  ]);
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  bridge.on("delete_todo", (args: Record<string, unknown>) => {
    if (args.id === "d2") throw new Error("database is locked");
    return null;
  });
  await user.click(screen.getByRole("button", { name: "Clear completed" }));
  await act(flush);
  expect(argsOf(bridge, "delete_todo").map((a) => a.id)).toEqual(["d1", "d2"]);
  expect(error).toHaveBeenCalledWith("Failed to delete todo:", "database is locked");
  await user.click(screen.getByRole("button", { name: "Completed (2)" }));
  expect(rowTitles().sort()).toEqual(["Todo d2", "Todo d3"]);
});

describe("closing", () => {
  const closeAnswer = () => act(() => useAppStore.getState().closeAnswer());

  test.each([
    ["the entry", "create_todo", { title: "Milk", dueDate: null, tags: ["shop"] }],
    ["a title edit", "update_todo", { id: "a", title: "New", tags: ["x"] }],
    ["a new tag", "update_todo", { id: "a", title: "Old", tags: ["x", "y"] }],
  ])(
    "%s open when the window is asked to close is saved as Enter saves it",
    async (edit, command, sent) => {
      const user = userEvent.setup();
      const bridge = await show([todo("a", { title: "Old", tags: ["x"] })]);
      if (edit === "the entry") {
        await user.type(entryField(), "Milk #shop");
      } else if (edit === "a title edit") {
        await user.dblClick(screen.getByText("Old"));
        await user.keyboard("New");
      } else {
        await user.click(screen.getByTitle("Add tag"));
        await user.keyboard("y");
      }
      await expect(closeAnswer()).resolves.toEqual({ unsaved: [], saving: [] });
      expect(bridge.calls.filter((call) => call.command !== "get_todos")).toHaveLength(1);
      expect(argsOf(bridge, command)[0]).toMatchObject(sent);
      // Ended as Enter ends it: a second question sends nothing more.
      await closeAnswer();
      expect(argsOf(bridge, command)).toHaveLength(1);
    },
  );

  test("a create still under way is waited for, not sent again; if it fails it is named and the entry stays", async () => {
    const user = userEvent.setup();
    const bridge = await show();
    vi.spyOn(console, "error").mockImplementation(() => {});
    let refuse!: (error: Error) => void;
    bridge.on("create_todo", () => new Promise((_, reject) => (refuse = reject)));
    await user.type(entryField(), "Milk{Enter}");
    const answer = closeAnswer();
    refuse(new Error("database is locked"));
    await expect(answer).resolves.toEqual({ unsaved: ['New to-do "Milk"'], saving: [] });
    expect(argsOf(bridge, "create_todo")).toHaveLength(1);
    expect(entryField()).toHaveValue("Milk");
  });
});
