// The left column of the main window: title and search, the to-do view button, the create
// buttons, the tree of workspaces and pages, the delete question and the footer.
//
// Records change only through the store's actions; the sidebar's own state is which nodes are
// open (kept in the setting "expanded_nodes"), the rename and delete in progress, and the drag.
import { useCallback, useMemo, useState } from "react";
import { Search, SquareCheckBig } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useInlineEdit } from "../../hooks/useInlineEdit";
import { useAppStore } from "../../store";
import { DeleteConfirmation } from "./DeleteConfirmation";
import { useExpandedNodes } from "./expandedNodes";
import { renameSave, type RenameSubject } from "./rename";
import { SidebarFooter } from "./SidebarFooter";
import { buildTree, type TreeNode } from "./tree";
import { TreeContext, TreeNodeItem, type TreeActions } from "./TreeNodeItem";
import { useTreeDrag } from "./useTreeDrag";
import { useTreePages } from "./useTreePages";

const NEW_NAME = "Untitled";

export function Sidebar() {
  const {
    workspaces,
    settings,
    selectedPageId,
    currentView,
    selectPage,
    createWorkspace,
    createPage,
    openSearch,
    saveSetting,
    setCurrentView,
  } = useAppStore(
    useShallow((state) => ({
      workspaces: state.workspaces,
      settings: state.settings,
      selectedPageId: state.selectedPageId,
      currentView: state.currentView,
      selectPage: state.selectPage,
      createWorkspace: state.createWorkspace,
      createPage: state.createPage,
      openSearch: state.openSearch,
      saveSetting: state.saveSetting,
      setCurrentView: state.setCurrentView,
    })),
  );
  // Only the tree's own fields of the pages: the page's content is never shown here.
  const pages = useTreePages();
  const roots = useMemo(() => buildTree(workspaces, pages), [workspaces, pages]);
  const { isExpanded, toggle, expand } = useExpandedNodes(settings, saveSetting);
  const { dropIndicator, onDragStart, onDragOver, onDragLeave, onDrop, onDragEnd } =
    useTreeDrag(expand);
  const [deleteTarget, setDeleteTarget] = useState<TreeNode | null>(null);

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
        <DeleteConfirmation target={deleteTarget} onClose={() => setDeleteTarget(null)} />
      )}

      <SidebarFooter />
    </div>
  );
}
