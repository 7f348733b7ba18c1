// Which to-dos the list shows, in which order, and the counts beside the filters. The state
// filter picks the to-dos, the tag filter narrows them, and the tag list offered as filter
// buttons comes from the state-filtered to-dos. Pure functions over the store's list; the
// list itself is never reordered in place.

/** The state filter of the list. */
export type TodoFilter = "active" | "today" | "completed" | "all";

/** The fields of a to-do record that filtering and ordering read. */
export interface FilterableTodo {
  completed: boolean;
  position: number;
  due_date: string | null;
  tags?: string[] | null;
  updated_at: string;
}

/** The to-do's tags; a record without a tag list has none. */
export function tagsOf(todo: FilterableTodo): string[] {
  return todo.tags ?? [];
}

/** Open and due no later than `today` (both calendar-date texts, which order as texts), so
 *  overdue to-dos count as due today; a to-do without a due date never does. */
function isDueByToday(todo: FilterableTodo, today: string): boolean {
  return !todo.completed && !!todo.due_date && todo.due_date <= today;
}

const matchesFilter: Record<TodoFilter, (todo: FilterableTodo, today: string) => boolean> = {
  active: (todo) => !todo.completed,
  today: isDueByToday,
  completed: (todo) => todo.completed,
  all: () => true,
};

/** The to-dos that pass the state filter, in the store's order. */
export function filterTodos<T extends FilterableTodo>(
  todos: readonly T[],
  filter: TodoFilter,
  today: string,
): T[] {
  return todos.filter((todo) => matchesFilter[filter](todo, today));
}

/** The number of to-dos each state filter would show; the tag filter plays no part. */
export function todoCounts(
  todos: readonly FilterableTodo[],
  today: string,
): Record<TodoFilter, number> {
  const counts: Record<TodoFilter, number> = {
    active: 0,
    today: 0,
    completed: 0,
    all: todos.length,
  };
  for (const todo of todos) {
    if (todo.completed) counts.completed += 1;
    else counts.active += 1;
    if (isDueByToday(todo, today)) counts.today += 1;
  }
  return counts;
}

/** The distinct tags of the given to-dos, sorted by UTF-16 code units (so "Zoo" precedes
 *  "apple"), as the tag filter buttons list them. */
export function tagList(todos: readonly FilterableTodo[]): string[] {
  const tags = new Set<string>();
  for (const todo of todos) for (const tag of tagsOf(todo)) tags.add(tag);
  return [...tags].sort();
}

/**
 * A timestamp as a comparable pair: whole milliseconds since the epoch and the nanoseconds
 * beyond them. The store's stamps carry up to nine fraction digits, more than a JS number
 * can hold in one value, and the page's own stamps carry three. Unreadable text gives null.
 */
function timestampKey(text: string): [number, number] | null {
  const match = /^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d+))?(Z|[+-]\d\d:\d\d)$/i.exec(text);
  if (!match) {
    const ms = Date.parse(text);
    return Number.isNaN(ms) ? null : [ms, 0];
  }
  const [, clock, fraction = "", zone] = match;
  const seconds = Date.parse(`${clock}${zone}`);
  if (Number.isNaN(seconds)) return null;
  const digits = fraction.padEnd(9, "0").slice(0, 9);
  return [seconds + Number(digits.slice(0, 3)), Number(digits.slice(3))];
}

/** Newest first; stamps that do not read as a time sort after every readable one. */
function newestFirst(ka: [number, number] | null, kb: [number, number] | null): number {
  if (ka === null || kb === null) return (ka === null ? 1 : 0) - (kb === null ? 1 : 0);
  return kb[0] - ka[0] || kb[1] - ka[1];
}

/**
 * The rows to show: the filtered to-dos that carry `tagFilter` (all of them when it is
 * null), under "completed" the most recently changed first, under the other filters the
 * highest position first. Both sorts are stable, so ties keep the store's order.
 */
export function displayedTodos<T extends FilterableTodo>(
  filtered: readonly T[],
  filter: TodoFilter,
  tagFilter: string | null,
): T[] {
  const shown =
    tagFilter === null
      ? [...filtered]
      : filtered.filter((todo) => tagsOf(todo).includes(tagFilter));
  if (filter !== "completed") return shown.sort((a, b) => b.position - a.position);
  // Each stamp read once, not at every comparison of a long list.
  const keys = new Map(shown.map((todo) => [todo, timestampKey(todo.updated_at)]));
  return shown.sort((a, b) => newestFirst(keys.get(a)!, keys.get(b)!));
}

/** The text of the list when it shows no row; it depends on the state filter alone. */
export const EMPTY_TEXT: Record<TodoFilter, string> = {
  all: "No todos yet. Add one above!",
  active: "No active todos.",
  today: "No todos due today.",
  completed: "No completed todos.",
};
