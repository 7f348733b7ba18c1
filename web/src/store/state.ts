// The shape of the page's one store: its state, and its actions slice by slice (each slice,
// under slices/, makes its actions from the store's `set` and `get` and the save tracker).
//
// Rules every action keeps:
// - Lists are replaced, never changed in place; a changed record is a new object.
// - Page and to-do edits change the store at once and stay when their command fails (logged).
// - Creates, renames and moves of workspaces, and deletes change the lists only after their
//   command has succeeded; their failures are shown (`writeFailures`) but not caught: the
//   returned promise rejects with the command's error text.
// - A reply is applied to the state of the moment it arrives, never to a snapshot taken at the
//   time of the call; the only reply discarded is a search's for a dialog closed since.
// - Saves of records, the other writes, their failures and re-sends follow the rules of
//   `saves.ts`.
import type { StoreApi } from "zustand";
import type { FailureState, SaveTracker } from "./saves";
import type { Page, Setting, Todo, Workspace } from "./types";
import type { ModalContext, ModalState, Theme, View } from "./viewTypes";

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

export interface AppData extends FailureState {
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
  /** Loads whose last attempt failed, oldest first. */
  loadFailures: LoadFailure[];
}

/** The state fields as the page starts with them (also what a reset puts back). */
export const initialState: AppData = {
  workspaces: [],
  pages: [],
  settings: [],
  todos: [],
  selectedPageId: null,
  currentView: "editor",
  sidebarWidth: 280,
  theme: "system",
  isSearchOpen: false,
  isSettingsOpen: false,
  searchQuery: "",
  searchResults: [],
  modalState: CLOSED_MODAL,
  saveFailures: [],
  writeFailures: [],
  loadFailures: [],
};

export interface WorkspaceActions {
  loadWorkspaces: () => Promise<void>;
  createWorkspace: (name: string, icon?: string | null) => Promise<Workspace>;
  updateWorkspace: (workspace: Workspace) => Promise<void>;
  deleteWorkspace: (id: string) => Promise<void>;
}

export interface PageActions {
  loadPages: (workspaceId?: string) => Promise<void>;
  createPage: (
    title: string,
    workspaceId?: string | null,
    parentPageId?: string | null,
  ) => Promise<Page>;
  updatePage: (page: Page) => Promise<void>;
  deletePage: (id: string) => Promise<void>;
}

export interface SettingActions {
  loadSettings: () => Promise<void>;
  saveSetting: (key: string, value: string) => Promise<void>;
}

export interface TodoActions {
  loadTodos: () => Promise<void>;
  createTodo: (title: string, dueDate?: string | null, tags?: string[]) => Promise<Todo>;
  updateTodo: (todo: Todo) => Promise<void>;
  deleteTodo: (id: string) => Promise<void>;
}

export interface ViewActions {
  selectPage: (id: string | null) => void;
  setSidebarWidth: (width: number) => void;
  setTheme: (theme: Theme) => void;
  setCurrentView: (view: View) => void;
  openSettings: () => void;
  closeSettings: () => void;
  openLinkModal: (defaultValue: string | undefined, context: ModalContext) => void;
  openImageModal: (context: ModalContext) => void;
  closeModal: () => void;
}

export interface SearchActions {
  openSearch: () => void;
  closeSearch: () => void;
  search: (query: string) => Promise<void>;
}

/** The page's answer: what closing now loses, and what is still being stored. */
export interface CloseAnswer {
  unsaved: string[];
  saving: string[];
}

export interface ClosingActions {
  /**
   * The page's answer when the window is asked to close: sends what parts of the page hold
   * back (`sendOnClose`) and the failed saves again, waits up to `waitMs` (at most
   * `CLOSE_WAIT_MS`) for every save and write under way, and resolves with the names of what
   * failed (closing loses it) and of what is still on its way to the store.
   */
  closeAnswer: (waitMs?: number) => Promise<CloseAnswer>;
  /** The same question, answered with every name at once: what failed, then what is on its way. */
  unsavedOnClose: (waitMs?: number) => Promise<string[]>;
}

export interface StoreActions {
  /**
   * Puts the page's store back as the page starts: its state, the save tracker with its timers,
   * the search dialog's replies still under way, the JSON texts kept for the next save, and
   * closing's registered senders and the writes it sent (for tests that start afresh).
   */
  reset: () => void;
}

export type AppState = AppData &
  WorkspaceActions &
  PageActions &
  SettingActions &
  TodoActions &
  ViewActions &
  SearchActions &
  ClosingActions &
  StoreActions;

export type StoreSet = StoreApi<AppState>["setState"];
export type StoreGet = () => AppState;

/** A slice of the store's actions, made from the store's `set` and `get` and its save tracker. */
export type Slice<Actions> = (set: StoreSet, get: StoreGet, saves: SaveTracker) => Actions;
