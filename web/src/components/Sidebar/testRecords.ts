// Small record builders for the sidebar's tests: only the fields a test cares about are given.
import type { Page, Workspace } from "../../store";

const STAMP = "2026-01-01T00:00:00+00:00";

export function workspace(id: string, position: number, name = id): Workspace {
  return { id, name, icon: null, parent_id: null, position, created_at: STAMP, updated_at: STAMP };
}

export function page(
  id: string,
  position: number,
  links: { workspace?: string | null; parent?: string | null; title?: string } = {},
): Page {
  return {
    id,
    title: links.title ?? id,
    content: null,
    workspace_id: links.workspace ?? null,
    parent_page_id: links.parent ?? null,
    position,
    created_at: STAMP,
    updated_at: STAMP,
  };
}
