// Where the keyboard focus goes when a dialog or pop-up closes: back to where it was when it
// opened (the page's body with its selection, the title field with its caret, a to-do field, a
// button reached by the keyboard), so that typing goes on where it was. Every dialog and pop-up
// of the page gets its focus back this one way, whichever way it closes (Escape, its shortcut,
// its buttons, a click beside it):
// - `useFocusReturn` notes the focus when a dialog opens and gives it back when it closes,
//   unless the dialog's own action has put the focus somewhere on purpose (a confirmed link puts
//   it in the body), or the place it was has gone meanwhile (a search result that opens another
//   page takes the old page's body away with it).
// - `keepFocus`, on the press of a control that opens or closes a pop-up (the toolbar, the
//   sidebar's search and settings buttons, a row's delete button), keeps that press from taking
//   the focus to the control: where it was is then still where the user was typing.
// - A pop-up that never takes the focus (the slash menu) keeps it where it is instead: while it
//   is shown, `keepFocusOnBlankPresses` stops a press that closes it from taking the focus to
//   nowhere (a margin, a label); a press on something that takes the focus still moves it.
import type { TiptapEditorHTMLElement } from "@tiptap/core";
import { useLayoutEffect, type RefObject } from "react";

/** Where the focus was, and how to put it back there as it was. */
export interface FocusNote {
  element: HTMLElement;
  restore: () => void;
}

/** Keeps a mouse press from moving the focus (the press still clicks). */
export function keepFocus(event: { preventDefault(): void }): void {
  event.preventDefault();
}

/** What a press gives the focus to: a press anywhere else only takes it away. */
const TAKES_FOCUS =
  "input, textarea, select, button, a[href], [tabindex], [contenteditable]:not([contenteditable='false'])";

/**
 * Until the returned function is called, keeps each mouse press made while `active()` holds on
 * a place that takes no focus from moving the focus. Listens ahead of what it is installed
 * before, so it is asked before a pop-up hides itself on that same press.
 */
export function keepFocusOnBlankPresses(active: () => boolean): () => void {
  const onPress = (event: MouseEvent) => {
    if (!active()) return;
    const target = event.target;
    if (target instanceof Element && target.closest(TAKES_FOCUS)) return;
    event.preventDefault();
  };
  document.addEventListener("mousedown", onPress, true);
  return () => document.removeEventListener("mousedown", onPress, true);
}

/**
 * Notes where the focus is now; null when nothing has it. A rich-text editor gets its own
 * selection back (as its state holds it then, mapped over what changed meanwhile); a text
 * field its caret or selection.
 */
export function noteFocus(): FocusNote | null {
  const element = document.activeElement;
  if (!(element instanceof HTMLElement) || element === document.body) return null;
  const editor = (element as TiptapEditorHTMLElement).editor;
  if (editor) {
    // The view puts its own selection into the document at once: a key typed right after
    // lands there, not where the browser would put a caret.
    return {
      element,
      restore: () => {
        if (!editor.isDestroyed) editor.view.focus();
      },
    };
  }
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
    const { selectionStart: start, selectionEnd: end, selectionDirection } = element;
    return {
      element,
      restore: () => {
        element.focus({ preventScroll: true });
        // Fields without a caret (a date, a check box) have no selection to give back.
        if (start === null || end === null) return;
        const length = element.value.length;
        element.setSelectionRange(
          Math.min(start, length),
          Math.min(end, length),
          selectionDirection ?? undefined,
        );
      },
    };
  }
  return { element, restore: () => element.focus({ preventScroll: true }) };
}

/**
 * Gives the focus back to where `note` found it, as a dialog or pop-up (`dialog`, its element)
 * closes. The focus is given back only while it is nowhere (the document's body, an element
 * gone, or inside `dialog`); focus that the dialog's own action has put somewhere else stays
 * there, and a place that has left the document gets nothing.
 */
export function giveFocusBack(note: FocusNote | null, dialog: Element | null = null): void {
  if (!note || !note.element.isConnected) return;
  const now = document.activeElement;
  const nowhere =
    now === null || now === document.body || !now.isConnected || (dialog?.contains(now) ?? false);
  if (nowhere) note.restore();
}

/**
 * While `open`, keeps where the focus was when it became true, and gives the focus back there
 * when it becomes false or the component goes (see `giveFocusBack`). `dialog` is the dialog's
 * element, where the focus may be at that moment. Notes the focus before the dialog's own
 * effects move it into the dialog.
 */
export function useFocusReturn(open: boolean, dialog?: RefObject<Element | null>): void {
  useLayoutEffect(() => {
    if (!open) return;
    const note = noteFocus();
    const element = dialog?.current ?? null;
    return () => giveFocusBack(note, element);
  }, [open, dialog]);
}
