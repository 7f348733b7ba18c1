// One node of the sidebar tree: its row (expand button, icon, name or rename field, hover
// actions) and, while it is open, its children one level deeper.
//
// The row is also the drag source and the drop target of the tree's drag and drop; the rules
// live in the sidebar, which hands them down through `TreeContext` with the rest of the tree's
// shared state.
import { createContext, memo, useContext, useEffect, useRef, type DragEvent } from "react";
import { ChevronDown, ChevronRight, FileText, Folder, Plus, X } from "lucide-react";
import type { DropIndicator, TreeNode } from "./tree";

/** Left padding of a row: 16 px per level below the top, plus 8. */
export function rowPadding(depth: number): number {
  return depth * 16 + 8;
}

export interface TreeActions {
  selectedPageId: string | null;
  isExpanded: (id: string) => boolean;
  toggle: (id: string) => void;
  selectPage: (id: string) => void;
  /** The id of the node whose name is being edited, and the field's text. */
  editingId: string | null;
  editText: string;
  setEditText: (text: string) => void;
  startRename: (node: TreeNode) => void;
  /** Ends the rename of `node`: saves the field's text when `save`, else drops it. */
  endRename: (node: TreeNode, save: boolean) => void;
  /** "Add page" on a workspace, "Add subpage" on a page. */
  addChild: (node: TreeNode) => void;
  askDelete: (node: TreeNode) => void;
  dropIndicator: DropIndicator | null;
  onDragStart: (event: DragEvent<HTMLElement>, node: TreeNode) => void;
  onDragOver: (event: DragEvent<HTMLElement>, node: TreeNode) => void;
  onDragLeave: (event: DragEvent<HTMLElement>) => void;
  onDrop: (event: DragEvent<HTMLElement>, node: TreeNode) => void;
  onDragEnd: () => void;
}

export const TreeContext = createContext<TreeActions | null>(null);

function useTree(): TreeActions {
  const tree = useContext(TreeContext);
  if (!tree) throw new Error("TreeNodeItem must be rendered inside the sidebar's TreeContext");
  return tree;
}

/** One node; drawn again only when its node, its depth or the tree's shared state changes. */
export const TreeNodeItem = memo(function TreeNodeItem({
  node,
  depth,
}: {
  node: TreeNode;
  depth: number;
}) {
  const tree = useTree();
  const isPage = node.type === "page";
  const hasChildren = node.children.length > 0;
  const expanded = tree.isExpanded(node.id);
  const editing = tree.editingId === node.id;

  const classes = ["tree-node-content"];
  if (isPage && node.id === tree.selectedPageId) classes.push("is-selected");
  if (tree.dropIndicator?.nodeId === node.id) {
    classes.push(`drag-over-${tree.dropIndicator.position}`);
  }
  const select = isPage ? () => tree.selectPage(node.id) : undefined;

  return (
    <div className="tree-node">
      <div
        className={classes.join(" ")}
        data-node-id={node.id}
        style={{ paddingLeft: rowPadding(depth) }}
        draggable={!editing}
        onDragStart={(event) => tree.onDragStart(event, node)}
        // WebKit takes a cancelled dragenter, not a later dragover, as the answer for the
        // pointer motion that enters an element: without it, releasing right after crossing
        // into another part of a row is no drop at all.
        onDragEnter={(event) => event.preventDefault()}
        onDragOver={(event) => tree.onDragOver(event, node)}
        onDragLeave={tree.onDragLeave}
        onDrop={(event) => tree.onDrop(event, node)}
        onDragEnd={tree.onDragEnd}
      >
        {hasChildren ? (
          <button
            type="button"
            className="tree-expand-btn"
            aria-label={expanded ? "Collapse" : "Expand"}
            aria-expanded={expanded}
            onClick={() => tree.toggle(node.id)}
          >
            {expanded ? (
              <ChevronDown size={16} strokeWidth={2} />
            ) : (
              <ChevronRight size={16} strokeWidth={2} />
            )}
          </button>
        ) : (
          <span className="tree-expand-placeholder" />
        )}
        <span className="tree-node-icon" onClick={select}>
          {isPage ? (
            <FileText size={16} strokeWidth={1.5} />
          ) : (
            <Folder size={16} strokeWidth={1.5} />
          )}
        </span>
        {editing ? (
          <RenameField
            text={tree.editText}
            onChange={tree.setEditText}
            onEnd={(save) => tree.endRename(node, save)}
          />
        ) : (
          <span
            className="tree-node-name"
            onClick={select}
            onDoubleClick={(event) => {
              event.stopPropagation();
              tree.startRename(node);
            }}
          >
            {node.name || "Untitled"}
          </span>
        )}
        <div className="tree-node-actions">
          <button
            type="button"
            className="tree-action-btn"
            title={isPage ? "Add subpage" : "Add page"}
            aria-label={isPage ? "Add subpage" : "Add page"}
            onClick={() => tree.addChild(node)}
          >
            <Plus size={16} strokeWidth={2} />
          </button>
          <button
            type="button"
            className="tree-action-btn delete"
            title="Delete"
            aria-label="Delete"
            onClick={() => tree.askDelete(node)}
          >
            <X size={16} strokeWidth={2} />
          </button>
        </div>
      </div>
      {expanded && hasChildren && (
        <div className="tree-children">
          {node.children.map((child) => (
            <TreeNodeItem key={child.id} node={child} depth={depth + 1} />
          ))}
        </div>
      )}
    </div>
  );
});

/**
 * The rename field. It takes the focus with all its text selected when it appears; Enter or
 * leaving it commits, Escape cancels. Clicks stay inside it, so they neither select the page
 * nor start a drag.
 */
function RenameField(props: {
  text: string;
  onChange: (text: string) => void;
  onEnd: (save: boolean) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  return (
    <input
      ref={input}
      className="tree-node-edit-input"
      value={props.text}
      onChange={(event) => props.onChange(event.target.value)}
      onKeyDown={(event) => {
        // Enter that confirms an input method's composition is not a commit.
        if (event.key === "Enter" && !event.nativeEvent.isComposing) {
          event.preventDefault();
          props.onEnd(true);
        } else if (event.key === "Escape") {
          props.onEnd(false);
        }
      }}
      onBlur={() => props.onEnd(true)}
      onClick={(event) => event.stopPropagation()}
    />
  );
}
