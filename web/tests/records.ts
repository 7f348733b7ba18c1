// Record builders for unit tests: whole records as the native commands send them, with plain
// defaults, so that a test names only the fields it cares about.
import type { Page, Todo, Workspace } from "../src/store";

const T0 = "2025-01-01T10:00:00+00:00";

export const workspace = (id: string, extra: Partial<Workspace> = {}): Workspace => ({
  id,
  name: `Workspace ${id}`,
  icon: null,
  parent_id: null,
  position: 0,
  created_at: T0,
  updated_at: T0,
  ...extra,
});

export const page = (id: string, extra: Partial<Page> = {}): Page => ({
  id,
  title: `Page ${id}`,
  content: null,
  workspace_id: null,
  parent_page_id: null,
  position: 0,
  created_at: T0,
  updated_at: T0,
  ...extra,
});

export const todo = (id: string, extra: Partial<Todo> = {}): Todo => ({
  id,
  title: `Todo ${id}`,
  completed: false,
  position: 0,
  due_date: null,
  tags: [],
  created_at: T0,
  updated_at: T0,
  ...extra,
});
