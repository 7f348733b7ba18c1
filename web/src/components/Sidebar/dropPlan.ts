// What a drop in the sidebar tree changes: the records to save, with their new links and
// positions, worked out from the store's lists as they are at the moment of the drop.
//
// Positions are ordering keys among siblings, not a dense numbering. A drop "inside" appends
// the page by giving it the count of its new siblings (which may tie with one of them); a drop
// above or below a page renumbers that page's sibling list from 0; a workspace move renumbers
// every workspace. The list a page leaves keeps its gap.
import type { Page, Workspace } from "../../store";
import { byPosition, isBelowPage, isSet, type DropPosition, type TreeNode } from "./tree";

export type DropPlan =
  /** Save every one of these workspaces (each carries its new index as position). */
  | { kind: "workspaces"; workspaces: Workspace[] }
  /** Save every one of these pages; afterwards expand `expand`, when given. */
  | { kind: "pages"; pages: Page[]; expand?: string };

/**
 * The saves that dropping `dragged` on `target` at `position` needs, or null when the drop
 * changes nothing: a drop on the node's own row, a workspace on a page, a page into its own
 * subtree, or records that are no longer in the lists.
 */
export function planDrop(
  dragged: Pick<TreeNode, "id" | "type">,
  target: Pick<TreeNode, "id" | "type">,
  position: DropPosition,
  workspaces: readonly Workspace[],
  pages: readonly Page[],
): DropPlan | null {
  if (dragged.id === target.id) return null;
  if (dragged.type === "workspace") {
    if (target.type !== "workspace" || position === "inside") return null;
    return planWorkspaceMove(dragged.id, target.id, position, workspaces);
  }

  const page = pages.find((p) => p.id === dragged.id);
  if (!page) return null;
  if (target.type === "workspace") {
    if (position !== "inside" || !workspaces.some((w) => w.id === target.id)) return null;
    const others = pages.filter(
      (p) => p.id !== page.id && p.workspace_id === target.id && !isSet(p.parent_page_id),
    );
    const moved: Page = {
      ...page,
      workspace_id: target.id,
      parent_page_id: null,
      position: others.length,
    };
    return { kind: "pages", pages: [moved], expand: target.id };
  }

  const targetPage = pages.find((p) => p.id === target.id);
  if (!targetPage || isBelowPage(targetPage.id, page.id, pages)) return null;
  if (position === "inside") {
    const others = pages.filter((p) => p.id !== page.id && p.parent_page_id === targetPage.id);
    const moved: Page = {
      ...page,
      workspace_id: linkOrNull(targetPage.workspace_id),
      parent_page_id: targetPage.id,
      position: others.length,
    };
    return { kind: "pages", pages: [moved], expand: targetPage.id };
  }

  // Above or below: the dragged page joins the target's sibling list next to it.
  const workspaceId = linkOrNull(targetPage.workspace_id);
  const parentId = linkOrNull(targetPage.parent_page_id);
  const siblings = byPosition(
    pages.filter((p) => {
      if (p.id === page.id) return false;
      if (parentId !== null) return p.parent_page_id === parentId;
      if (isSet(p.parent_page_id)) return false;
      return workspaceId !== null ? p.workspace_id === workspaceId : !isSet(p.workspace_id);
    }),
  );
  const targetIndex = siblings.findIndex((p) => p.id === targetPage.id);
  const moved: Page = { ...page, workspace_id: workspaceId, parent_page_id: parentId };
  siblings.splice(position === "above" ? targetIndex : targetIndex + 1, 0, moved);
  return {
    kind: "pages",
    pages: siblings.map((p, index) => ({ ...p, position: index })),
  };
}

function planWorkspaceMove(
  draggedId: string,
  targetId: string,
  position: "above" | "below",
  workspaces: readonly Workspace[],
): DropPlan | null {
  const dragged = workspaces.find((w) => w.id === draggedId);
  const ordered = byPosition(workspaces).filter((w) => w.id !== draggedId);
  const targetIndex = ordered.findIndex((w) => w.id === targetId);
  if (!dragged || targetIndex < 0) return null;
  ordered.splice(position === "above" ? targetIndex : targetIndex + 1, 0, dragged);
  return {
    kind: "workspaces",
    workspaces: ordered.map((w, index) => ({ ...w, position: index })),
  };
}

/** Stored links travel on as null when absent, so the note store clears them. */
function linkOrNull(link: string | null | undefined): string | null {
  return isSet(link) ? link : null;
}
