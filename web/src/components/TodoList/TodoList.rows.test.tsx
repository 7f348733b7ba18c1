// The to-do list with many rows, over the real store and a fake command bridge: the first rows
// come with the list and the others follow frame by frame, all in order; a row is drawn again
// only when its own to-do changed (an edit, not a reload that brings the same to-dos back).
import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { useAppStore, type Todo } from "../../store";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { todo } from "../../../tests/records";
import { holdFrames } from "../../../tests/heldFrames";
import * as dueDates from "./dueDates";
import { FIRST_ROWS, nextCount } from "./rowsShown";
import { TodoList } from "./TodoList";

// Each drawing of a row with a due date asks for its label once: the count of rows drawn.
vi.mock("./dueDates", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./dueDates")>();
  return { ...actual, dueLabel: vi.fn(actual.dueLabel) };
});
const rowsDrawn = vi.mocked(dueDates.dueLabel);

/** `count` open to-dos, each due in a year; "t<i>" has position i (the list shows i descending). */
const many = (count: number): Todo[] =>
  Array.from({ length: count }, (_, i) =>
    todo(`t${i}`, { title: `Todo ${i}`, position: i, due_date: "2999-01-01" }),
  );
const shownTitles = () =>
  [...document.querySelectorAll(".todo-list .todo-item-title")].map((el) => el.textContent);
const descending = (count: number, upTo = count) =>
  Array.from({ length: Math.min(upTo, count) }, (_, i) => `Todo ${count - 1 - i}`);

let stored: Todo[] = [];
beforeEach(() => {
  resetStore();
  stored = [];
  installFakeTransport({ get_todos: () => stored.map((t) => ({ ...t })), update_todo: null });
});
afterEach(() => rowsDrawn.mockClear());
// Hundreds of rows are slow to draw in the test DOM.
const SLOW = 30_000;

/** One frame, and the task after it that draws the next chunk of rows. */
async function nextFrame(frames: ReturnType<typeof holdFrames>) {
  frames.run();
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

test(
  "hundreds of to-dos: the first rows come with the list, the others frame by frame, in order",
  async () => {
    stored = many(300);
    const frames = holdFrames();
    render(<TodoList />);
    await act(flush);
    expect(shownTitles()).toEqual(descending(300, FIRST_ROWS));
    let drawn = FIRST_ROWS;
    let count = 0;
    while (frames.pending() > 0) {
      await nextFrame(frames);
      drawn = nextCount(drawn);
      count++;
      expect(shownTitles()).toEqual(descending(300, drawn));
    }
    expect(shownTitles()).toEqual(descending(300));
    // 25, 125, 250, 300.
    expect(count).toBe(3);
  },
  SLOW,
);

test(
  "an edit draws its own row again, a reload of the same to-dos none, another filter starts over",
  async () => {
    // Enough rows for a chunk after the first ones; fewer than above, as each one is slow.
    stored = many(150);
    const frames = holdFrames();
    render(<TodoList />);
    await act(flush);
    while (frames.pending() > 0) await nextFrame(frames);
    expect(shownTitles()).toHaveLength(150);

    rowsDrawn.mockClear();
    const checkbox = document.querySelectorAll<HTMLButtonElement>(".todo-checkbox")[10]!;
    fireEvent.click(checkbox);
    // "Todo 139" leaves the active list; the rows after it move up, none of them drawn again.
    expect(shownTitles()).toHaveLength(149);
    expect(shownTitles()[10]).toBe("Todo 138");
    expect(rowsDrawn).not.toHaveBeenCalled();

    fireEvent.click(document.querySelector(".todo-filter-btn:nth-child(4)")!);
    expect(shownTitles()).toHaveLength(FIRST_ROWS);
    while (frames.pending() > 0) await nextFrame(frames);
    expect(shownTitles()).toHaveLength(150);
    // Under "All" the completed one is back in its place; opening it again draws that row only.
    expect(shownTitles()[10]).toBe("Todo 139");
    rowsDrawn.mockClear();
    fireEvent.click(document.querySelectorAll<HTMLButtonElement>(".todo-checkbox")[10]!);
    expect(rowsDrawn).toHaveBeenCalledTimes(1);
    expect(document.querySelectorAll(".todo-item.is-completed")).toHaveLength(0);

    // The stored list answers again, with one to-do renamed: only that row is drawn again.
    stored = useAppStore
      .getState()
      .todos.map((t) => (t.id === "t5" ? { ...t, title: "Renamed" } : t));
    rowsDrawn.mockClear();
    await act(() => useAppStore.getState().loadTodos());
    expect(rowsDrawn).toHaveBeenCalledTimes(1);
    expect(shownTitles()).toContain("Renamed");
    expect(shownTitles()).toHaveLength(150);
  },
  SLOW,
);
