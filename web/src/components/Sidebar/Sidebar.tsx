// The left column of the main window: title and search, the to-do view button, the create
// buttons, the tree of workspaces and pages with rename, delete and drag and drop, and the
// footer with the settings button and the version.
//
// Records change only through the store's actions; the sidebar's own state is which nodes are
// open (kept in the setting "expanded_nodes"), the rename and delete in progress, and the drag.
// Drag and drop is plain HTML5 drag events on the rows, which both Chromium and WebKitGTK
// deliver for drags that start inside the page.
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { Search, Settings, SquareCheckBig } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useInlineEdit } from "../../hooks/useInlineEdit";
import { invoke, useAppStore, type Page } from "../../store";
import { planDrop } from "./dropPlan";
import { useExpandedNodes } from "./expandedNodes";
import { renameSave, type RenameSubject } from "./rename";
import { buildTree, getDropPosition, type DropIndicator, type TreeNode } from "./tree";
import { TreeContext, TreeNodeItem, type TreeActions } from "./TreeNodeItem";

const NEW_NAME = "Untitled";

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
function useTreePages(): Page[] {
  const kept = useRef<Page[] | null>(null);
  return useAppStore((state) => {
    const previous = kept.current;
    const next = state.pages;
    if (
      previous !== null &&
      (previous === next ||
        (previous.length === next.length &&
          previous.every((page, index) => sameTreeFields(page, next[index]!))))
    ) {
      return previous;
    }
    kept.current = next;
    return next;
  });
}

export function Sidebar() {
  const {
    workspaces,
    settings,
    selectedPageId,
    currentView,
    selectPage,
    createWorkspace,
    createPage,
    deleteWorkspace,
    deletePage,
    openSearch,
    openSettings,
    saveSetting,
    setCurrentView,
    settingsFailed,
  } = useAppStore(
    useShallow((state) => ({
      workspaces: state.workspaces,
      settings: state.settings,
      selectedPageId: state.selectedPageId,
      currentView: state.currentView,
      selectPage: state.selectPage,
      createWorkspace: state.createWorkspace,
      createPage: state.createPage,
      deleteWorkspace: state.deleteWorkspace,
      deletePage: state.deletePage,
      openSearch: state.openSearch,
      openSettings: state.openSettings,
      saveSetting: state.saveSetting,
      setCurrentView: state.setCurrentView,
      settingsFailed: state.loadFailures.some((failure) => failure.load === "settings"),
    })),
  );
  // Only the tree's own fields of the pages: the page's content is never shown here.
  const pages = useTreePages();
  const roots = useMemo(() => buildTree(workspaces, pages), [workspaces, pages]);
  const { isExpanded, toggle, expand } = useExpandedNodes(settings, saveSetting, settingsFailed);
  const version = useAppVersion();

  // Rename: one edit at a time, of the node named by its id, type and name when it began.
  const rename = useInlineEdit<RenameSubject>(({ subject, text }) => {
    const { workspaces: currentWorkspaces, pages: currentPages } = useAppStore.getState();
    const save = renameSave(subject, text, currentWorkspaces, currentPages);
    if (!save) return;
    if (save.kind === "page") {
      void useAppStore.getState().updatePage(save.page);
    } else {
      useAppStore
        .getState()
        .updateWorkspace(save.workspace)
        .catch((error: unknown) => console.error("Failed to rename workspace:", error));
    }
  });

  // Creating. A failed create leaves everything as it was; the store has nothing to undo.
  const newWorkspace = async () => {
    try {
      const workspace = await createWorkspace(NEW_NAME);
      expand(workspace.id);
      rename.begin({ id: workspace.id, type: "workspace", name: NEW_NAME }, NEW_NAME);
    } catch (error) {
      console.error("Failed to create workspace:", error);
    }
  };

  const beginRename = rename.begin;
  const newPage = useCallback(
    async (workspaceId?: string, parentPageId?: string) => {
      try {
        const page = await createPage(NEW_NAME, workspaceId, parentPageId);
        selectPage(page.id);
        const container = parentPageId ?? workspaceId;
        if (container) expand(container);
        beginRename({ id: page.id, type: "page", name: NEW_NAME }, NEW_NAME);
      } catch (error) {
        console.error("Failed to create page:", error);
      }
    },
    [createPage, selectPage, expand, beginRename],
  );

  // Deleting, after confirmation. A failed delete keeps the question open.
  const [deleteTarget, setDeleteTarget] = useState<TreeNode | null>(null);
  const confirmDelete = async () => {
    if (!deleteTarget) return;
    try {
      if (deleteTarget.type === "workspace") await deleteWorkspace(deleteTarget.id);
      else await deletePage(deleteTarget.id);
      setDeleteTarget(null);
    } catch (error) {
      console.error("Failed to delete:", error);
    }
  };

  // Drag and drop. The dragged node is only read by the handlers, so it lives in a ref; the
  // indicator is drawn, so it is state.
  const draggedRef = useRef<TreeNode | null>(null);
  const [dropIndicator, setDropIndicator] = useState<DropIndicator | null>(null);

  const onDragStart = useCallback((event: DragEvent<HTMLElement>, node: TreeNode) => {
    draggedRef.current = node;
    event.dataTransfer.setData("text/plain", node.id);
    event.dataTransfer.effectAllowed = "move";
    // Dimmed one frame later, so the drag image the browser takes now shows the row undimmed.
    requestAnimationFrame(() => {
      if (draggedRef.current?.id === node.id) rowElement(node.id)?.classList.add("dragging");
    });
  }, []);

  const onDragOver = useCallback((event: DragEvent<HTMLElement>, node: TreeNode) => {
    event.preventDefault();
    const dragged = draggedRef.current;
    if (!dragged || dragged.id === node.id) return;
    const rect = event.currentTarget.getBoundingClientRect();
    const position = getDropPosition(event.clientY - rect.top, rect.height, node, dragged);
    if (!position) return;
    const { workspaces: currentWorkspaces, pages: currentPages } = useAppStore.getState();
    if (!planDrop(dragged, node, position, currentWorkspaces, currentPages)) return;
    event.dataTransfer.dropEffect = "move";
    setDropIndicator((previous) =>
      previous?.nodeId === node.id && previous.position === position
        ? previous
        : { nodeId: node.id, position },
    );
  }, []);

  const onDragLeave = useCallback((event: DragEvent<HTMLElement>) => {
    // WebKitGTK reports no related target on drag events, not even between two elements of
    // one row; the element now under the pointer says where the pointer went just as well.
    const to =
      event.relatedTarget instanceof Node
        ? event.relatedTarget
        : document.elementFromPoint(event.clientX, event.clientY);
    if (!to || !event.currentTarget.contains(to)) setDropIndicator(null);
  }, []);

  const onDrop = useCallback(
    async (event: DragEvent<HTMLElement>, node: TreeNode) => {
      event.preventDefault();
      event.stopPropagation();
      setDropIndicator(null);
      const dragged = draggedRef.current;
      try {
        if (!dragged || dragged.id === node.id) return;
        const rect = event.currentTarget.getBoundingClientRect();
        const position = getDropPosition(event.clientY - rect.top, rect.height, node, dragged);
        if (!position) return;
        // The lists as they are now, not as they were when this row was last drawn.
        const state = useAppStore.getState();
        const plan = planDrop(dragged, node, position, state.workspaces, state.pages);
        if (!plan) return;
        if (plan.kind === "workspaces") {
          await Promise.all(plan.workspaces.map((workspace) => state.updateWorkspace(workspace)));
        } else {
          await Promise.all(plan.pages.map((page) => state.updatePage(page)));
          if (plan.expand) expand(plan.expand);
        }
      } catch (error) {
        console.error("Drop failed:", error);
      } finally {
        draggedRef.current = null;
      }
    },
    [expand],
  );

  const onDragEnd = useCallback(() => {
    draggedRef.current = null;
    setDropIndicator(null);
    for (const element of document.querySelectorAll(".dragging")) {
      element.classList.remove("dragging");
    }
  }, []);

  // The same object for as long as nothing the rows show has changed, so that the rows (each a
  // memoised component) are not drawn again when only something else changes, such as the
  // settings list after a save.
  const { edit: renameEdit, change: changeRename, end: endRename } = rename;
  const treeActions = useMemo<TreeActions>(
    () => ({
      selectedPageId,
      isExpanded,
      toggle,
      selectPage,
      editingId: renameEdit?.subject.id ?? null,
      editText: renameEdit?.text ?? "",
      setEditText: changeRename,
      startRename: (node) => beginRename(node, node.name),
      endRename: (node, save) => endRename(node.id, save),
      addChild: (node) =>
        node.type === "workspace" ? newPage(node.id, undefined) : newPage(undefined, node.id),
      askDelete: setDeleteTarget,
      dropIndicator,
      onDragStart,
      onDragOver,
      onDragLeave,
      onDrop,
      onDragEnd,
    }),
    [
      selectedPageId,
      isExpanded,
      toggle,
      selectPage,
      renameEdit,
      changeRename,
      beginRename,
      endRename,
      newPage,
      dropIndicator,
      onDragStart,
      onDragOver,
      onDragLeave,
      onDrop,
      onDragEnd,
    ],
  );

  return (
    <div className="sidebar">
      <div className="sidebar-header">
        <h1 className="sidebar-title">QuillMarsh</h1>
        <button
          type="button"
          className="sidebar-search-btn"
          title="Search (Ctrl+K)"
          aria-label="Search"
          onClick={openSearch}
        >
          <Search size={20} strokeWidth={2} />
        </button>
      </div>

      <div className="sidebar-menu">
        <button
          type="button"
          className={currentView === "todo" ? "sidebar-menu-btn is-active" : "sidebar-menu-btn"}
          onClick={() => setCurrentView("todo")}
        >
          <SquareCheckBig size={16} strokeWidth={1.5} />
          Todo List
        </button>
      </div>

      <div className="sidebar-actions">
        <button type="button" className="sidebar-action-btn" onClick={newWorkspace}>
          + New Workspace
        </button>
        <button type="button" className="sidebar-action-btn" onClick={() => newPage()}>
          + New Page
        </button>
      </div>

      <div className="sidebar-tree">
        {roots.length === 0 ? (
          <div className="sidebar-empty">
            <p>No pages yet</p>
            <p>Create a workspace or page to get started</p>
          </div>
        ) : (
          <TreeContext.Provider value={treeActions}>
            {roots.map((node) => (
              <TreeNodeItem key={node.id} node={node} depth={0} />
            ))}
          </TreeContext.Provider>
        )}
      </div>

      {deleteTarget && (
        <div
          className="confirm-overlay"
          onClick={(event) => {
            if (event.target === event.currentTarget) setDeleteTarget(null);
          }}
        >
          <div className="confirm-dialog" role="alertdialog">
            <p>Delete "{deleteTarget.name}"?</p>
            <div className="confirm-actions">
              <button type="button" className="confirm-btn delete" onClick={confirmDelete}>
                Delete
              </button>
              <button
                type="button"
                className="confirm-btn cancel"
                onClick={() => setDeleteTarget(null)}
              >
                Cancel
              </button>
            </div>
          </div>
        </div>
      )}

      <div className="sidebar-footer">
        <button
          type="button"
          className="sidebar-settings-btn"
          title="Settings"
          aria-label="Settings"
          onClick={openSettings}
        >
          <Settings size={18} strokeWidth={1.5} />
        </button>
        <div className="sidebar-footer-info">
          <p>Version: {version}</p>
        </div>
      </div>
    </div>
  );
}

/** The version text: empty until `get_app_version` answers, "unknown" when it fails. */
function useAppVersion(): string {
  const [version, setVersion] = useState("");
  const asked = useRef(false);
  useEffect(() => {
    // Asked once per sidebar, also when a development re-run of effects mounts it twice.
    if (asked.current) return;
    asked.current = true;
    invoke<string>("get_app_version").then(
      (answer) => setVersion(String(answer)),
      (error: unknown) => {
        console.error("Failed to load app version:", error);
        setVersion("unknown");
      },
    );
  }, []);
  return version;
}

/** The row element of a node, found by its `data-node-id`. */
function rowElement(id: string): Element | undefined {
  return [...document.querySelectorAll("[data-node-id]")].find(
    (element) => element.getAttribute("data-node-id") === id,
  );
}
