// One node of the sidebar tree: its row (expand button, icon, name or rename field, hover
// actions) and, while it is open, its children one level deeper.
//
// A tree can hold thousands of rows, so each row is given only what it shows. The selected
// page, the drop indicator and the rename reach a node only while they lie in its subtree
// (see `TreeMark`), and rows are memoised apart from the nodes that hold them: a selection
// change, a move of the indicator or a keystroke of a rename draws again only the rows it
// changes, and passes through just the nodes above them.
import { memo, useEffect, useRef, type DragEvent } from "react";
import { ChevronDown, ChevronRight, FileText, Folder, Plus, X } from "lucide-react";
import { keepFocus } from "../../hooks/focusReturn";
import type { DropPosition, TreeNode } from "./tree";

/** Left padding of a row: 16 px per level below the top, plus 8. */
export function rowPadding(depth: number): number {
  return depth * 16 + 8;
}

/** What the rows do; every function stays the same for the life of the tree. */
export interface TreeActions {
  toggle: (id: string) => void;
  selectPage: (id: string) => void;
  startRename: (node: TreeNode) => void;
  changeRename: (text: string) => void;
  /** Ends the rename of `node`: saves the field's text when `save`, else drops it. */
  endRename: (node: TreeNode, save: boolean) => void;
  /** "Add page" on a workspace, "Add subpage" on a page. */
  addChild: (node: TreeNode) => void;
  askDelete: (node: TreeNode) => void;
  onDragStart: (event: DragEvent<HTMLElement>, node: TreeNode) => void;
  onDragOver: (event: DragEvent<HTMLElement>, node: TreeNode) => void;
  onDragLeave: (event: DragEvent<HTMLElement>) => void;
  onDrop: (event: DragEvent<HTMLElement>, node: TreeNode) => void;
  onDragEnd: () => void;
}

/**
 * A node that the tree marks, with the ids of the nodes from the top level down to it: a node
 * hands the mark on only to the child on that path, so the other children keep their props.
 */
export interface TreeMark {
  id: string;
  path: ReadonlySet<string>;
}
export type DropMark = TreeMark & { position: DropPosition };
export type RenameMark = TreeMark & { text: string };

/**
 * The expanded set for `node` when it shows its children, the only nodes that read the set;
 * else null, so that opening or closing a node leaves the others' props as they were.
 */
export function openSet(expanded: ReadonlySet<string>, node: TreeNode): ReadonlySet<string> | null {
  return node.children.length > 0 && expanded.has(node.id) ? expanded : null;
}

/** `mark` when it lies in `node`'s subtree, else null. */
export function within<M extends TreeMark>(mark: M | null, node: TreeNode): M | null {
  return mark?.path.has(node.id) ? mark : null;
}

interface TreeNodeItemProps {
  node: TreeNode;
  depth: number;
  /** The expanded set while this node shows its children, else null (see `openSet`). */
  expanded: ReadonlySet<string> | null;
  /** The selected page, the drop indicator's row and the node being renamed, each only
   * while it lies in this subtree. */
  selected: TreeMark | null;
  drop: DropMark | null;
  rename: RenameMark | null;
  actions: TreeActions;
}

export const TreeNodeItem = memo(function TreeNodeItem(props: TreeNodeItemProps) {
  const { node, depth, expanded, selected, drop, rename, actions } = props;
  const isExpanded = expanded !== null;
  return (
    <div className="tree-node">
      <TreeRow
        node={node}
        depth={depth}
        isExpanded={isExpanded}
        isSelected={node.type === "page" && selected?.id === node.id}
        dropPosition={drop?.id === node.id ? drop.position : null}
        renameText={rename?.id === node.id ? rename.text : null}
        actions={actions}
      />
      {expanded && (
        <div className="tree-children">
          {node.children.map((child) => (
            <TreeNodeItem
              key={child.id}
              node={child}
              depth={depth + 1}
              expanded={openSet(expanded, child)}
              selected={within(selected, child)}
              drop={within(drop, child)}
              rename={within(rename, child)}
              actions={actions}
            />
          ))}
        </div>
      )}
    </div>
  );
});

interface TreeRowProps {
  node: TreeNode;
  depth: number;
  isExpanded: boolean;
  isSelected: boolean;
  dropPosition: DropPosition | null;
  /** The rename field's text while this node is being renamed, else null. */
  renameText: string | null;
  actions: TreeActions;
}

const TreeRow = memo(function TreeRow(props: TreeRowProps) {
  const { node, depth, isExpanded, isSelected, dropPosition, renameText, actions } = props;
  const isPage = node.type === "page";
  const editing = renameText !== null;

  const classes = ["tree-node-content"];
  if (isSelected) classes.push("is-selected");
  if (dropPosition) classes.push(`drag-over-${dropPosition}`);
  const select = isPage ? () => actions.selectPage(node.id) : undefined;

  return (
    <div
      className={classes.join(" ")}
      data-node-id={node.id}
      style={{ paddingLeft: rowPadding(depth) }}
      draggable={!editing}
      onDragStart={(event) => actions.onDragStart(event, node)}
      // WebKit takes a cancelled dragenter, not a later dragover, as the answer for the
      // pointer motion that enters an element: without it, releasing right after crossing
      // into another part of a row is no drop at all.
      onDragEnter={(event) => event.preventDefault()}
      onDragOver={(event) => actions.onDragOver(event, node)}
      onDragLeave={actions.onDragLeave}
      onDrop={(event) => actions.onDrop(event, node)}
      onDragEnd={actions.onDragEnd}
    >
      {node.children.length > 0 ? (
        <button
          type="button"
          className="tree-expand-btn"
          aria-label={isExpanded ? "Collapse" : "Expand"}
          aria-expanded={isExpanded}
          onClick={() => actions.toggle(node.id)}
        >
          {isExpanded ? (
            <ChevronDown size={16} strokeWidth={2} />
          ) : (
            <ChevronRight size={16} strokeWidth={2} />
          )}
        </button>
      ) : (
        <span className="tree-expand-placeholder" />
      )}
      <span className="tree-node-icon" onClick={select}>
        {isPage ? <FileText size={16} strokeWidth={1.5} /> : <Folder size={16} strokeWidth={1.5} />}
      </span>
      {editing ? (
        <RenameField
          text={renameText}
          onChange={actions.changeRename}
          onEnd={(save) => actions.endRename(node, save)}
        />
      ) : (
        <span
          className="tree-node-name"
          onClick={select}
          onDoubleClick={(event) => {
            event.stopPropagation();
            actions.startRename(node);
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
          onClick={() => actions.addChild(node)}
        >
          <Plus size={16} strokeWidth={2} />
        </button>
        <button
          type="button"
          className="tree-action-btn delete"
          title="Delete"
          aria-label="Delete"
          onMouseDown={keepFocus}
          onClick={() => actions.askDelete(node)}
        >
          <X size={16} strokeWidth={2} />
        </button>
      </div>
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
      aria-label="Name"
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
