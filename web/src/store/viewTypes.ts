// The page's own types of its state beside the records (types.ts): the view it shows, the
// colour theme and the URL dialog.
import type { Editor, Range } from "@tiptap/core";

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
