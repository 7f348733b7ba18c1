// The tree area of the sidebar: the top-level nodes, or the hint shown while there are none.
import { useMemo } from "react";
import type { DropIndicator, TreeNode } from "./tree";
import {
  openSet,
  TreeNodeItem,
  within,
  type DropMark,
  type RenameMark,
  type TreeActions,
  type TreeMark,
} from "./TreeNodeItem";

export interface PageTreeProps {
  roots: TreeNode[];
  expanded: ReadonlySet<string>;
  selectedPageId: string | null;
  dropIndicator: DropIndicator | null;
  /** The node being renamed and the field's text. */
  rename: { id: string; text: string } | null;
  actions: TreeActions;
}

export function PageTree({
  roots,
  expanded,
  selectedPageId,
  dropIndicator,
  rename,
  actions,
}: PageTreeProps) {
  const parents = useMemo(() => parentsOf(roots), [roots]);
  const selected = useMark(selectedPageId, parents);
  const dropPath = useMark(dropIndicator?.nodeId ?? null, parents);
  const renamePath = useMark(rename?.id ?? null, parents);
  const dropPosition = dropIndicator?.position;
  const drop = useMemo<DropMark | null>(
    () => (dropPath && dropPosition ? { ...dropPath, position: dropPosition } : null),
    [dropPath, dropPosition],
  );
  const renameText = rename?.text;
  const renameMark = useMemo<RenameMark | null>(
    () => (renamePath && renameText !== undefined ? { ...renamePath, text: renameText } : null),
    [renamePath, renameText],
  );

  return (
    <div className="sidebar-tree">
      {roots.length === 0 ? (
        <div className="sidebar-empty">
          <p>No pages yet</p>
          <p>Create a workspace or page to get started</p>
        </div>
      ) : (
        roots.map((node) => (
          <TreeNodeItem
            key={node.id}
            node={node}
            depth={0}
            expanded={openSet(expanded, node)}
            selected={within(selected, node)}
            drop={within(drop, node)}
            rename={within(renameMark, node)}
            actions={actions}
          />
        ))
      )}
    </div>
  );
}

/** Each shown node's parent, null for the top-level nodes. */
function parentsOf(roots: readonly TreeNode[]): Map<string, string | null> {
  const parents = new Map<string, string | null>();
  const visit = (node: TreeNode, parent: string | null) => {
    parents.set(node.id, parent);
    for (const child of node.children) visit(child, node.id);
  };
  for (const root of roots) visit(root, null);
  return parents;
}

/** The mark of node `id` with its path, or null when no such node is shown. */
function useMark(id: string | null, parents: Map<string, string | null>): TreeMark | null {
  return useMemo(() => {
    if (id === null || !parents.has(id)) return null;
    const path = new Set<string>();
    for (let at: string | null | undefined = id; at != null; at = parents.get(at)) path.add(at);
    return { id, path };
  }, [id, parents]);
}
