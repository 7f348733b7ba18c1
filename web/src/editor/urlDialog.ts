// What the URL dialog's confirmation does to the document. The toolbar asks for a link on the
// selection or an image in its place; the slash-command menu asks for either at the place of
// its typed trigger text, which is removed only when an address is actually given.
import type { Editor } from "@tiptap/core";
import type { ModalState } from "../store";
import { passesLinkCheck } from "./extensions/link";

/**
 * Applies the entered `text` (exactly as typed) for the dialog described by `modal` to
 * `editor`, the page editor's own instance. Every change runs as one chain that first focuses
 * the editor; a command that cannot apply changes nothing. Closing the dialog is the caller's.
 */
export function applyDialogInput(editor: Editor, modal: ModalState, text: string): void {
  const context = modal.context;
  if (!context || editor.isDestroyed) return;
  const fromSlashMenu = context.pendingCommand !== undefined && context.range !== undefined;

  if (modal.type === "link") {
    if (context.action === "setLink") {
      const chain = editor.chain().focus().extendMarkRange("link");
      // `setLink` refuses an address that fails the check, leaving the document as it was.
      if (text === "") chain.unsetLink().run();
      else chain.setLink({ href: text }).run();
      return;
    }
    if (fromSlashMenu && text !== "") {
      const range = context.range!;
      const marks = passesLinkCheck(text) ? [{ type: "link", attrs: { href: text } }] : [];
      editor
        .chain()
        .focus()
        .deleteRange(range)
        .insertContentAt(range.from, { type: "text", text, marks })
        .run();
    }
    return;
  }

  if (modal.type === "image" && text !== "") {
    if (context.action === "addImage") {
      editor.chain().focus().setImage({ src: text }).run();
    } else if (fromSlashMenu) {
      const range = context.range!;
      editor
        .chain()
        .focus()
        .deleteRange(range)
        .insertContentAt(range.from, { type: "image", attrs: { src: text } })
        .run();
    }
  }
}
