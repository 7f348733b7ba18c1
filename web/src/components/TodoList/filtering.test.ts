import { describe, expect, test } from "vitest";
import {
  displayedTodos,
  filterTodos,
  tagList,
  todoCounts,
  type FilterableTodo,
  type TodoFilter,
} from "./filtering";

interface Row extends FilterableTodo {
  id: string;
}

const TODAY = "2026-03-10";

function row(id: string, fields: Partial<Row>): Row {
  return {
    id,
    completed: false,
    position: 0,
    due_date: null,
    tags: [],
    updated_at: "2026-03-01T00:00:00+00:00",
    ...fields,
  };
}

// The store's order is the order of get_todos (by position) plus appended creations.
const todos: Row[] = [
  row("open-late", { position: 0, due_date: "2026-03-20", tags: ["work"] }),
  row("done-old", {
    position: 1,
    completed: true,
    tags: ["home"],
    updated_at: "2026-03-05T10:00:00+00:00",
  }),
  row("overdue", { position: 2, due_date: "2026-03-01", tags: ["Zeta", "work"] }),
  row("done-new", {
    position: 3,
    completed: true,
    due_date: "2026-03-02",
    updated_at: "2026-03-05T10:00:00.000001+00:00",
  }),
  row("due-today", { position: 4, due_date: TODAY, tags: ["apple"] }),
  row("done-page-clock", {
    position: 5,
    completed: true,
    tags: ["home"],
    updated_at: "2026-03-05T09:59:59.999Z",
  }),
  row("no-tags-field", { position: 6, tags: undefined }),
  row("tie-a", { position: 7, completed: true, updated_at: "2026-03-04T00:00:00+00:00" }),
  row("tie-b", { position: 7, completed: true, updated_at: "2026-03-04T00:00:00.000+00:00" }),
];

const ids = (list: Row[]) => list.map((todo) => todo.id);

describe("state filter, tag filter and order", () => {
  test.each<[TodoFilter, string | null, string[]]>([
    ["active", null, ["no-tags-field", "due-today", "overdue", "open-late"]],
    ["active", "work", ["overdue", "open-late"]],
    ["today", null, ["due-today", "overdue"]],
    ["completed", null, ["done-new", "done-old", "done-page-clock", "tie-a", "tie-b"]],
    ["completed", "home", ["done-old", "done-page-clock"]],
    [
      "all",
      null,
      [
        "tie-a",
        "tie-b",
        "no-tags-field",
        "done-page-clock",
        "due-today",
        "done-new",
        "overdue",
        "done-old",
        "open-late",
      ],
    ],
    ["all", "missing", []],
  ])("%s with tag %j", (filter, tag, expected) => {
    expect(ids(displayedTodos(filterTodos(todos, filter, TODAY), filter, tag))).toEqual(expected);
  });

  test("leaves the store's list untouched", () => {
    const before = ids(todos);
    displayedTodos(todos, "all", null);
    expect(ids(todos)).toEqual(before);
  });

  test("unreadable stamps go last under completed", () => {
    const list = [
      row("bad", { completed: true, updated_at: "soon" }),
      row("good", { completed: true }),
    ];
    expect(ids(displayedTodos(list, "completed", null))).toEqual(["good", "bad"]);
  });
});

describe("tag list", () => {
  test.each<[TodoFilter, string[]]>([
    ["active", ["Zeta", "apple", "work"]],
    ["completed", ["home"]],
    ["today", ["Zeta", "apple", "work"]],
    ["all", ["Zeta", "apple", "home", "work"]],
  ])("of %s", (filter, expected) => {
    expect(tagList(filterTodos(todos, filter, TODAY))).toEqual(expected);
  });
});

describe("counts", () => {
  test("ignore the tag filter and count overdue as due today", () => {
    expect(todoCounts(todos, TODAY)).toEqual({ active: 4, today: 2, completed: 5, all: 9 });
  });

  test("today keeps the date it is given", () => {
    expect(todoCounts(todos, "2026-03-19").today).toBe(2);
    expect(todoCounts(todos, "2026-03-20").today).toBe(3);
    expect(todoCounts([], TODAY)).toEqual({ active: 0, today: 0, completed: 0, all: 0 });
  });
});
