// Record builders shaped for the sidebar's tree tests: the position and the links are what a
// tree case is about, so they come first; everything else takes the shared defaults.
import type { Page, Workspace } from "../src/store";
import { page as pageRecord, workspace as workspaceRecord } from "./records";

export function workspace(id: string, position: number, name = id): Workspace {
  return workspaceRecord(id, { name, position });
}

export function page(
  id: string,
  position: number,
  links: { workspace?: string | null; parent?: string | null; title?: string } = {},
): Page {
  return pageRecord(id, {
    title: links.title ?? id,
    workspace_id: links.workspace ?? null,
    parent_page_id: links.parent ?? null,
    position,
  });
}
