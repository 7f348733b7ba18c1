// The page's one store of shared state: the page's copies of the records, the shared view
// state and the actions that change them. Every component reads and changes shared state only
// through `useAppStore`; native calls go through `invoke`.
//
// Rules every action keeps:
// - Lists are replaced, never changed in place; a changed record is a new object.
// - Page and to-do edits change the store at once and stay when their command fails (logged).
// - Creates and deletes change the lists only after their command has succeeded, and their
//   failures are not caught: the returned promise rejects with the command's error text.
// - A reply is applied to the state of the moment it arrives, never to a snapshot taken at the
//   time of the call; the only reply discarded is a search's for a dialog closed since.
// - Saves of records, their failures and re-sends follow the rules of `saves.ts`.
import { create } from "zustand";
import { invoke } from "./invoke";
import {
  dropFailure,
  loadRecords,
  sendPage,
  sendSetting,
  sendTodo,
  type SaveFailure,
} from "./saves";
import type {
  ModalContext,
  ModalState,
  Page,
  Setting,
  Theme,
  Todo,
  View,
  Workspace,
} from "./types";

export { invoke } from "./invoke";
export type { SaveFailure } from "./saves";
export type { QuillMarshTransport } from "./invoke";
export type * from "./types";

export const CLOSED_MODAL: ModalState = {
  type: null,
  isOpen: false,
  defaultValue: "",
  context: undefined,
};

/** A load of the page's records that failed: the window says so, and nothing is shown as if
 *  the store were empty of them. A later load of the same records that succeeds clears it. */
export interface LoadFailure {
  load: "workspaces" | "pages" | "settings" | "todos";
  /** The command's error text. */
  error: string;
}

export interface AppState {
  workspaces: Workspace[];
  pages: Page[];
  settings: Setting[];
  todos: Todo[];
  selectedPageId: string | null;
  currentView: View;
  sidebarWidth: number;
  theme: Theme;
  isSearchOpen: boolean;
  isSettingsOpen: boolean;
  searchQuery: string;
  searchResults: Page[];
  modalState: ModalState;
  /** Records whose last save failed, oldest failure first. */
  saveFailures: SaveFailure[];
  /** Loads whose last attempt failed, oldest first. */
  loadFailures: LoadFailure[];

  loadWorkspaces: () => Promise<void>;
  loadPages: (workspaceId?: string) => Promise<void>;
  loadSettings: () => Promise<void>;
  createWorkspace: (name: string, icon?: string | null) => Promise<Workspace>;
  updateWorkspace: (workspace: Workspace) => Promise<void>;
  deleteWorkspace: (id: string) => Promise<void>;
  createPage: (
    title: string,
    workspaceId?: string | null,
    parentPageId?: string | null,
  ) => Promise<Page>;
  updatePage: (page: Page) => Promise<void>;
  deletePage: (id: string) => Promise<void>;
  selectPage: (id: string | null) => void;
  setSidebarWidth: (width: number) => void;
  setTheme: (theme: Theme) => void;
  openSearch: () => void;
  closeSearch: () => void;
  search: (query: string) => Promise<void>;
  openSettings: () => void;
  closeSettings: () => void;
  saveSetting: (key: string, value: string) => Promise<void>;
  loadTodos: () => Promise<void>;
  createTodo: (title: string, dueDate?: string | null, tags?: string[]) => Promise<Todo>;
  updateTodo: (todo: Todo) => Promise<void>;
  deleteTodo: (id: string) => Promise<void>;
  setCurrentView: (view: View) => void;
  openLinkModal: (defaultValue: string | undefined, context: ModalContext) => void;
  openImageModal: (context: ModalContext) => void;
  closeModal: () => void;
}

/** The state fields as the page starts with them (also what tests reset the store to). */
export const initialState = {
  workspaces: [] as Workspace[],
  pages: [] as Page[],
  settings: [] as Setting[],
  todos: [] as Todo[],
  selectedPageId: null as string | null,
  currentView: "editor" as View,
  sidebarWidth: 280,
  theme: "system" as Theme,
  isSearchOpen: false,
  isSettingsOpen: false,
  searchQuery: "",
  searchResults: [] as Page[],
  modalState: CLOSED_MODAL,
  saveFailures: [] as SaveFailure[],
  loadFailures: [] as LoadFailure[],
};

/** The last state of the page that the settings rows bring back, applied in a fixed order. */
function restoredState(settings: Setting[]): Partial<AppState> {
  const find = (key: string) => settings.find((row) => row.key === key);
  const restored: Partial<AppState> = { settings };
  const theme = find("theme");
  if (theme) restored.theme = theme.value;
  const lastView = find("last_view");
  const lastPage = find("last_selected_page");
  if (lastView && lastView.value === "todo") {
    restored.currentView = "todo";
  } else if (lastPage && lastPage.value !== "") {
    // Whether the page still exists is not checked: the shell shows its welcome state then.
    restored.selectedPageId = lastPage.value;
    restored.currentView = "editor";
  }
  return restored;
}

/** Counts the search dialog's closings, so that a reply can tell whether it is still wanted. */
let searchSession = 0;

/** Records `load`'s outcome in `loadFailures`: its failure, or that it no longer fails. */
function loadOutcome(load: LoadFailure["load"], error?: unknown): Partial<AppState> {
  const { loadFailures } = useAppStore.getState();
  const others = loadFailures.filter((failure) => failure.load !== load);
  if (error !== undefined) return { loadFailures: [...others, { load, error: String(error) }] };
  return others.length === loadFailures.length ? {} : { loadFailures: others };
}

/** The same value, field for field, as a to-do as the commands return it. */
function sameTodo(a: Todo, b: Todo): boolean {
  return (
    a.id === b.id &&
    a.title === b.title &&
    a.completed === b.completed &&
    a.position === b.position &&
    a.due_date === b.due_date &&
    a.created_at === b.created_at &&
    a.updated_at === b.updated_at &&
    a.tags.length === b.tags.length &&
    a.tags.every((tag, index) => tag === b.tags[index])
  );
}

/**
 * The loaded list, with each to-do that reads exactly as the store's copy of it kept as that
 * very object: the list's rows are drawn again only for to-dos that changed.
 */
function keepUnchanged(held: readonly Todo[], loaded: Todo[]): Todo[] {
  if (held.length === 0) return loaded;
  const byId = new Map(held.map((todo) => [todo.id, todo]));
  return loaded.map((todo) => {
    const old = byId.get(todo.id);
    return old && Array.isArray(old.tags) && Array.isArray(todo.tags) && sameTodo(old, todo)
      ? old
      : todo;
  });
}

export const useAppStore = create<AppState>()((set, get) => ({
  ...initialState,

  loadWorkspaces: async () => {
    try {
      const workspaces = await invoke<Workspace[]>("get_workspaces");
      set({ workspaces, ...loadOutcome("workspaces") });
    } catch (error) {
      console.error("Failed to load workspaces:", error);
      set(loadOutcome("workspaces", error));
    }
  },

  loadPages: async (workspaceId) => {
    try {
      const pages = await loadRecords(
        "page:",
        (page: Page) => page.id,
        () => invoke<Page[]>("get_pages", { workspaceId }),
        () => get().pages,
      );
      set({ pages, ...loadOutcome("pages") });
    } catch (error) {
      console.error("Failed to load pages:", error);
      set(loadOutcome("pages", error));
    }
  },

  loadSettings: async () => {
    try {
      const settings = await invoke<Setting[]>("get_all_settings");
      set({ ...restoredState(settings), ...loadOutcome("settings") });
    } catch (error) {
      console.error("Failed to load settings:", error);
      set(loadOutcome("settings", error));
    }
  },

  createWorkspace: async (name, icon) => {
    const workspace = await invoke<Workspace>("create_workspace", { name, icon });
    set((state) => ({ workspaces: [...state.workspaces, workspace] }));
    return workspace;
  },

  updateWorkspace: async (workspace) => {
    await invoke("update_workspace", {
      id: workspace.id,
      name: workspace.name,
      icon: workspace.icon,
      parentId: workspace.parent_id,
      position: workspace.position,
    });
    set((state) => ({
      workspaces: state.workspaces.map((w) => (w.id === workspace.id ? workspace : w)),
    }));
  },

  deleteWorkspace: async (id) => {
    await invoke("delete_workspace", { id });
    // As the note store itself does: the workspace's pages stay, at the tree's top level, and
    // the open one keeps saving.
    set((state) => ({
      workspaces: state.workspaces.filter((w) => w.id !== id),
      pages: state.pages.some((p) => p.workspace_id === id)
        ? state.pages.map((p) => (p.workspace_id === id ? { ...p, workspace_id: null } : p))
        : state.pages,
    }));
  },

  createPage: async (title, workspaceId, parentPageId) => {
    const page = await invoke<Page>("create_page", { title, workspaceId, parentPageId });
    set((state) => ({ pages: [...state.pages, page] }));
    return page;
  },

  updatePage: async (page) => {
    set((state) => ({ pages: state.pages.map((p) => (p.id === page.id ? page : p)) }));
    try {
      await sendPage(page);
    } catch (error) {
      console.error("Failed to save page:", error);
    }
  },

  deletePage: async (id) => {
    await invoke("delete_page", { id });
    dropFailure(`page:${id}`);
    set((state) => ({
      pages: state.pages.filter((p) => p.id !== id),
      selectedPageId: state.selectedPageId === id ? null : state.selectedPageId,
    }));
  },

  selectPage: (id) => {
    set({ selectedPageId: id, currentView: "editor" });
    if (id) {
      // Both saves start now, one after the other; neither is waited for.
      void get().saveSetting("last_selected_page", id);
      void get().saveSetting("last_view", "editor");
    }
  },

  setSidebarWidth: (width) => set({ sidebarWidth: width }),

  setTheme: (theme) => {
    set({ theme });
    void get().saveSetting("theme", theme);
  },

  openSearch: () => set({ isSearchOpen: true }),

  closeSearch: () => {
    searchSession += 1;
    set({ isSearchOpen: false, searchQuery: "", searchResults: [] });
  },

  search: async (query) => {
    if (query.trim() === "") {
      set({ searchQuery: query, searchResults: [] });
      return;
    }
    set({ searchQuery: query });
    const session = searchSession;
    try {
      // Sent exactly as typed: the note store's own matching decides what spaces mean.
      const searchResults = await invoke<Page[]>("search_pages", { query });
      // A reply to a dialog that has closed since belongs to nothing on the screen.
      if (session === searchSession) set({ searchResults });
    } catch (error) {
      console.error("Search failed:", error);
    }
  },

  openSettings: () => set({ isSettingsOpen: true }),

  closeSettings: () => set({ isSettingsOpen: false }),

  saveSetting: async (key, value) => {
    try {
      await sendSetting(key, value);
    } catch (error) {
      console.error("Failed to save setting:", error);
    }
  },

  loadTodos: async () => {
    try {
      const todos = await loadRecords(
        "todo:",
        (todo: Todo) => todo.id,
        () => invoke<Todo[]>("get_todos"),
        () => get().todos,
      );
      set((state) => ({ todos: keepUnchanged(state.todos, todos), ...loadOutcome("todos") }));
    } catch (error) {
      console.error("Failed to load todos:", error);
      set(loadOutcome("todos", error));
    }
  },

  createTodo: async (title, dueDate, tags) => {
    const todo = await invoke<Todo>("create_todo", {
      title,
      dueDate: dueDate ? dueDate : null,
      tags: tags ?? [],
    });
    set((state) => ({ todos: [...state.todos, todo] }));
    return todo;
  },

  updateTodo: async (todo) => {
    // The local copy carries the page's clock until the list is next loaded.
    const edited: Todo = { ...todo, updated_at: new Date().toISOString() };
    set((state) => ({ todos: state.todos.map((t) => (t.id === todo.id ? edited : t)) }));
    try {
      await sendTodo(todo);
    } catch (error) {
      console.error("Failed to update todo:", error);
    }
  },

  deleteTodo: async (id) => {
    await invoke("delete_todo", { id });
    dropFailure(`todo:${id}`);
    set((state) => ({ todos: state.todos.filter((t) => t.id !== id) }));
  },

  setCurrentView: (view) => {
    set(view === "todo" ? { currentView: view, selectedPageId: null } : { currentView: view });
    void get().saveSetting("last_view", view);
  },

  openLinkModal: (defaultValue, context) =>
    set({ modalState: { type: "link", isOpen: true, defaultValue: defaultValue ?? "", context } }),

  openImageModal: (context) =>
    set({ modalState: { type: "image", isOpen: true, defaultValue: "", context } }),

  closeModal: () => set({ modalState: CLOSED_MODAL }),
}));
