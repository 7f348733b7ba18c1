// Committing a rename typed into a tree row: which record to save, if any.
import type { Page, Workspace } from "../../store";
import type { TreeNode } from "./tree";

/** What a rename is of: the node's id and type, and its name when the rename began. */
export type RenameSubject = Pick<TreeNode, "id" | "type" | "name">;

export type RenameSave = { kind: "workspace"; workspace: Workspace } | { kind: "page"; page: Page };

/**
 * The record to save for the text typed into `node`'s rename field, or null when nothing is
 * to be saved: the text is blank, unchanged once trimmed, or the node's record has left the
 * lists meanwhile. The saved name is the trimmed text.
 */
export function renameSave(
  node: RenameSubject,
  text: string,
  workspaces: readonly Workspace[],
  pages: readonly Page[],
): RenameSave | null {
  const name = text.trim();
  if (name === "" || name === node.name) return null;
  if (node.type === "workspace") {
    const workspace = workspaces.find((w) => w.id === node.id);
    return workspace ? { kind: "workspace", workspace: { ...workspace, name } } : null;
  }
  const page = pages.find((p) => p.id === node.id);
  return page ? { kind: "page", page: { ...page, title: name } } : null;
}
