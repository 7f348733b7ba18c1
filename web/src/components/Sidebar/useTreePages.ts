// The store's pages as the sidebar's tree needs them, and the tree built from them.
import { useMemo, useRef } from "react";
import { useAppStore, type Page, type Workspace } from "../../store";
import { buildTree, keepUnchangedNodes, type TreeNode } from "./tree";

/** The fields of a page that the tree shows or places it by. */
function sameTreeFields(a: Page, b: Page): boolean {
  return (
    a.id === b.id &&
    a.title === b.title &&
    a.position === b.position &&
    a.workspace_id === b.workspace_id &&
    a.parent_page_id === b.parent_page_id
  );
}

/**
 * The store's `pages` as the tree sees them: the list last read, for as long as no page has
 * changed in a field the tree shows or places it by. Typing in a page replaces `pages` at every
 * keystroke; only a change of a title, a move, a create or a delete rebuilds the tree.
 */
export function useTreePages(): Page[] {
  const kept = useRef<Page[] | null>(null);
  return useAppStore((state) => {
    const previous = kept.current;
    const next = state.pages;
    if (
      previous !== null &&
      (previous === next ||
        (previous.length === next.length &&
          previous.every((page, index) => {
            const other = next[index]!;
            return page === other || sameTreeFields(page, other);
          })))
    ) {
      return previous;
    }
    kept.current = next;
    return next;
  });
}

/**
 * The display tree of `workspaces` and `pages`, rebuilt when either list changes, with every
 * node that did not change kept as the same object (see `keepUnchangedNodes`).
 */
export function useTree(workspaces: readonly Workspace[], pages: readonly Page[]): TreeNode[] {
  const kept = useRef<TreeNode[]>([]);
  return useMemo(() => {
    kept.current = keepUnchangedNodes(kept.current, buildTree(workspaces, pages));
    return kept.current;
  }, [workspaces, pages]);
}
