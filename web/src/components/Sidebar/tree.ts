// The sidebar's tree of workspaces and pages, and where a dragged row may land in it.
//
// The tree is never stored: it is rebuilt from the store's flat `workspaces` and `pages` lists
// at every render, so whatever the lists say is what the user sees. Only pages reachable from a
// listed workspace or from the root level are shown; a page whose parent or workspace is gone
// (deleted since the last load) drops out of view together with everything below it.
import type { Page, Workspace } from "../../store";

export type TreeNodeType = "workspace" | "page";

export interface TreeNode {
  id: string;
  /** The workspace's `name` or the page's `title`, as stored (possibly empty). */
  name: string;
  type: TreeNodeType;
  /** Always pages, in display order. */
  children: TreeNode[];
  position: number;
  /** Page nodes only: the page's `workspace_id` as stored. */
  workspaceId?: string | null;
  /** Page nodes only: the page's `parent_page_id` as stored. */
  parentPageId?: string | null;
}

export type DropPosition = "above" | "below" | "inside";

/** The row that the current drag points at. */
export interface DropIndicator {
  nodeId: string;
  position: DropPosition;
}

/** Null, a missing key and empty text all mean "no link" for a page's workspace or parent. */
export function isSet(link: string | null | undefined): link is string {
  return typeof link === "string" && link !== "";
}

/** Sorts by `position`; records of equal position keep their list order (sort is stable). */
export function byPosition<T extends { position: number }>(records: readonly T[]): T[] {
  return [...records].sort((a, b) => a.position - b.position);
}

/**
 * Builds the display tree: the workspaces by position, each with its pages that have no
 * parent; then the root pages (neither workspace nor parent); under every page its sub-pages,
 * whatever their own workspace. Pages not reachable this way are left out.
 *
 * Walking down from the roots also keeps stored cycles of parent links out of the tree: a page
 * on such a cycle has no root ancestor, so it is never reached and never loops the walk.
 */
export function buildTree(workspaces: readonly Workspace[], pages: readonly Page[]): TreeNode[] {
  const childrenOf = new Map<string, Page[]>();
  const workspaceRoots = new Map<string, Page[]>();
  const rootPages: Page[] = [];
  for (const page of pages) {
    if (isSet(page.parent_page_id)) {
      push(childrenOf, page.parent_page_id, page);
    } else if (isSet(page.workspace_id)) {
      push(workspaceRoots, page.workspace_id, page);
    } else {
      rootPages.push(page);
    }
  }

  // The lists gathered above are this call's own, so they are sorted in place (stably).
  const sortedNodes = (list: Page[] | undefined): TreeNode[] =>
    list ? list.sort((a, b) => a.position - b.position).map(pageNode) : [];

  const pageNode = (page: Page): TreeNode => ({
    id: page.id,
    name: page.title,
    type: "page",
    children: sortedNodes(childrenOf.get(page.id)),
    position: page.position,
    workspaceId: page.workspace_id ?? null,
    parentPageId: page.parent_page_id ?? null,
  });

  const workspaceNodes = byPosition(workspaces).map((workspace): TreeNode => ({
    id: workspace.id,
    name: workspace.name,
    type: "workspace",
    children: sortedNodes(workspaceRoots.get(workspace.id)),
    position: workspace.position,
  }));
  return [...workspaceNodes, ...sortedNodes(rootPages)];
}

/**
 * `next` with each node that reads exactly as the node of its id in `previous` (the same
 * fields, and children that are themselves kept) replaced by that earlier object, and each list
 * of nodes kept whole when all of it is. The rows are memoised by node, so a rebuilt tree draws
 * again only the nodes that changed and the nodes above them: a title typed in the page editor
 * draws its own row, not the thousands of others.
 */
export function keepUnchangedNodes(previous: readonly TreeNode[], next: TreeNode[]): TreeNode[] {
  const before = new Map<string, TreeNode>();
  const remember = (nodes: readonly TreeNode[]) => {
    for (const node of nodes) {
      before.set(node.id, node);
      remember(node.children);
    }
  };
  remember(previous);
  const keep = (nodes: TreeNode[], was: readonly TreeNode[] | undefined): TreeNode[] => {
    const kept = nodes.map((node) => {
      const old = before.get(node.id);
      const children = keep(node.children, old?.children);
      if (
        old !== undefined &&
        old.type === node.type &&
        old.name === node.name &&
        old.position === node.position &&
        old.workspaceId === node.workspaceId &&
        old.parentPageId === node.parentPageId &&
        old.children === children
      ) {
        return old;
      }
      return children === node.children ? node : { ...node, children };
    });
    const same = was !== undefined && was.length === kept.length;
    return same && kept.every((node, index) => node === was[index]) ? (was as TreeNode[]) : kept;
  };
  return keep(next, previous);
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

/**
 * Where a drop on a row of height `rowHeight` would put the dragged node, with the pointer
 * `pointerY` pixels below the row's top edge; null when that kind of move is refused.
 *
 * A page row has three bands: the top quarter (above), the bottom quarter (below) and the
 * middle half (inside), both boundaries belonging to the middle. Workspaces never nest, so a
 * workspace row only splits into halves for a workspace, and takes any page inside.
 */
export function getDropPosition(
  pointerY: number,
  rowHeight: number,
  target: Pick<TreeNode, "type">,
  dragged: Pick<TreeNode, "type">,
): DropPosition | null {
  if (dragged.type === "page") {
    if (target.type === "workspace") return "inside";
    if (pointerY < rowHeight * 0.25) return "above";
    if (pointerY > rowHeight * 0.75) return "below";
    return "inside";
  }
  if (target.type === "page") return null;
  return pointerY < rowHeight * 0.5 ? "above" : "below";
}

/**
 * True when `pageId` lies below `ancestorId`: its chain of parent links, followed through
 * `pages`, reaches that page. A page is not below itself. A chain that leaves the list or runs
 * into a loop ends the walk.
 */
export function isBelowPage(pageId: string, ancestorId: string, pages: readonly Page[]): boolean {
  const byId = new Map(pages.map((page) => [page.id, page]));
  const seen = new Set<string>();
  let current = byId.get(pageId);
  while (current && isSet(current.parent_page_id) && !seen.has(current.id)) {
    if (current.parent_page_id === ancestorId) return true;
    seen.add(current.id);
    current = byId.get(current.parent_page_id);
  }
  return false;
}
