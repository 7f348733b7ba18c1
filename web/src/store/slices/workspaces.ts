// The workspaces: loading them, and creating, renaming or moving, and deleting one.
import { invoke } from "../invoke";
import type { Slice, WorkspaceActions } from "../state";
import { loadOutcome } from "./loadOutcome";

export const workspacesSlice: Slice<WorkspaceActions> = (set, get, saves) => ({
  loadWorkspaces: async () => {
    try {
      // Workspaces change only through writes, which the lists show once they succeed: the
      // reply is what there is to show.
      const { loaded } = await saves.load("workspace", () => invoke("get_workspaces"));
      set({ workspaces: loaded, ...loadOutcome(get, "workspaces") });
    } catch (error) {
      console.error("Failed to load workspaces:", error);
      set(loadOutcome(get, "workspaces", error));
    }
  },

  createWorkspace: async (name, icon) => {
    const workspace = await saves.write("create", { kind: "workspace", id: null }, () =>
      invoke("create_workspace", { name, icon }),
    );
    set((state) => ({ workspaces: [...state.workspaces, workspace] }));
    return workspace;
  },

  updateWorkspace: async (workspace) => {
    await saves.write("update", { kind: "workspace", id: workspace.id }, () =>
      invoke("update_workspace", {
        id: workspace.id,
        name: workspace.name,
        icon: workspace.icon,
        parentId: workspace.parent_id,
        position: workspace.position,
      }),
    );
    set((state) => ({
      workspaces: state.workspaces.map((w) => (w.id === workspace.id ? workspace : w)),
    }));
  },

  deleteWorkspace: async (id) => {
    await saves.write("delete", { kind: "workspace", id }, () =>
      invoke("delete_workspace", { id }),
    );
    // As the note store itself does: the workspace's pages stay, at the tree's top level, and
    // the open one keeps saving.
    set((state) => ({
      workspaces: state.workspaces.filter((w) => w.id !== id),
      pages: state.pages.some((p) => p.workspace_id === id)
        ? state.pages.map((p) => (p.workspace_id === id ? { ...p, workspace_id: null } : p))
        : state.pages,
    }));
  },
});
