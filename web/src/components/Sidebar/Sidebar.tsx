// The left column of the main window: title and search, the to-do view button, the create
// buttons, the tree of workspaces and pages, the delete question and the footer.
//
// Records change only through the store's actions; the sidebar's own state is which nodes are
// open (kept in the setting "expanded_nodes"), the rename and delete in progress, and the drag.
import { useCallback, useMemo, useState } from "react";
import { Search, SquareCheckBig } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { keepFocus } from "../../hooks/focusReturn";
import { useInlineEdit } from "../../hooks/useInlineEdit";
import { useAppStore } from "../../store";
import { DeleteConfirmation } from "./DeleteConfirmation";
import { useExpandedNodes } from "./expandedNodes";
import { PageTree } from "./PageTree";
import { renameSave, type RenameSubject } from "./rename";
import { SidebarFooter } from "./SidebarFooter";
import type { TreeNode } from "./tree";
import type { TreeActions } from "./TreeNodeItem";
import { useTreeDrag } from "./useTreeDrag";
import { useTree, useTreePages } from "./useTreePages";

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
      openSearch: state.openSearch,
      saveSetting: state.saveSetting,
      setCurrentView: state.setCurrentView,
      settingsFailed: state.loadFailures.some((failure) => failure.load === "settings"),
    })),
  );
  // Only the tree's own fields of the pages: the page's content is never shown here.
  const pages = useTreePages();
  const roots = useTree(workspaces, pages);
  const { expanded, toggle, expand } = useExpandedNodes(settings, saveSetting, settingsFailed);
  const drag = useTreeDrag(expand);
  const [deleteTarget, setDeleteTarget] = useState<TreeNode | null>(null);

  // Rename: one edit at a time, of the node named by its id, type and name when it began. A
  // page's rename is a save of the page, which the store tracks; a workspace's is handed back,
  // so that closing can wait for it and name it.
  const rename = useInlineEdit<RenameSubject>(({ subject, text }) => {
    const { workspaces: currentWorkspaces, pages: currentPages } = useAppStore.getState();
    const save = renameSave(subject, text, currentWorkspaces, currentPages);
    if (!save) return;
    if (save.kind === "page") {
      void useAppStore.getState().updatePage(save.page);
      return;
    }
    const done = useAppStore.getState().updateWorkspace(save.workspace);
    done.catch((error: unknown) => console.error("Failed to rename workspace:", error));
    return { done, name: `Workspace "${save.workspace.name}"` };
  });
  const { edit: renameEdit, begin: beginRename, change: changeRename, end: endRename } = rename;

  // Creating. A failed create leaves everything as it was; the store has nothing to undo.
  const newWorkspace = async () => {
    try {
      const workspace = await createWorkspace(NEW_NAME);
      expand(workspace.id);
      beginRename({ id: workspace.id, type: "workspace", name: NEW_NAME }, NEW_NAME);
    } catch (error) {
      console.error("Failed to create workspace:", error);
    }
  };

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

  // Built from functions that never change, so the rows never draw again for a new one.
  const { onDragStart, onDragOver, onDragLeave, onDrop, onDragEnd } = drag;
  const treeActions = useMemo<TreeActions>(
    () => ({
      toggle,
      selectPage,
      startRename: (node) => beginRename(node, node.name),
      changeRename,
      endRename: (node, save) => endRename(node.id, save),
      addChild: (node) =>
        node.type === "workspace" ? newPage(node.id, undefined) : newPage(undefined, node.id),
      askDelete: setDeleteTarget,
      onDragStart,
      onDragOver,
      onDragLeave,
      onDrop,
      onDragEnd,
    }),
    [
      toggle,
      selectPage,
      beginRename,
      changeRename,
      endRename,
      newPage,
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
          onMouseDown={keepFocus}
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

      <PageTree
        roots={roots}
        expanded={expanded}
        selectedPageId={selectedPageId}
        dropIndicator={drag.dropIndicator}
        rename={renameEdit && { id: renameEdit.subject.id, text: renameEdit.text }}
        actions={treeActions}
      />

      {deleteTarget && (
        <DeleteConfirmation target={deleteTarget} onClose={() => setDeleteTarget(null)} />
      )}

      <SidebarFooter />
    </div>
  );
}
