// The records as the native commands send them: snake_case keys equal to the note store's
// column names, absent optional values as null, timestamps as RFC 3339 text in UTC.
import type { Editor, Range } from "@tiptap/core";

export interface Workspace {
  id: string;
  name: string;
  icon: string | null;
  parent_id: string | null;
  position: number;
  created_at: string;
  updated_at: string;
}

export interface Page {
  id: string;
  title: string;
  /** The editor document as compact JSON text; null until the page is first edited. */
  content: string | null;
  workspace_id: string | null;
  parent_page_id: string | null;
  position: number;
  created_at: string;
  updated_at: string;
}

export interface Todo {
  id: string;
  title: string;
  completed: boolean;
  position: number;
  /** A calendar date, year-month-day, as the page writes it; null when the to-do has none. */
  due_date: string | null;
  /** Absent only on a to-do object that the page built itself without tags. */
  tags: string[];
  created_at: string;
  updated_at: string;
}

export interface Attachment {
  id: string;
  page_id: string;
  filename: string;
  filepath: string;
  mimetype: string | null;
  size: number;
  created_at: string;
}

export interface Setting {
  key: string;
  value: string;
}

export type View = "editor" | "todo";

/**
 * The colour theme. The three named values are the ones the page writes; a stored row may hold
 * any text and is kept as it is (the shell shows the light theme for anything unknown).
 */
export type Theme = "light" | "dark" | "system" | (string & {});

/**
 * Who asked for the URL dialog and where its address goes, with the editor that asked. The
 * toolbar names its action on the selection; the slash-command menu hands over the typed
 * trigger range, which the address replaces.
 */
export type ModalContext =
  | {
      type: "toolbar";
      editor: Editor;
      action: "setLink" | "addImage";
      range?: never;
    }
  | {
      type: "slashcommand";
      editor: Editor;
      action?: never;
      range: Range;
    };

export interface ModalState {
  type: "link" | "image" | null;
  isOpen: boolean;
  defaultValue: string;
  context?: ModalContext;
}
