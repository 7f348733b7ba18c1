// What the URL dialog's confirmation does to the document. The toolbar asks for a link on the
// selection or an image in its place; the slash-command menu asks for either at the place of
// its typed trigger text, which is removed only when an address is actually given.
import type { ChainedCommands, Content, Editor, Range } from "@tiptap/core";
import type { ModalState } from "../store";
import { isAllowedImageSource } from "./extensions/image";
import { passesLinkCheck } from "./extensions/link";

/**
 * Runs `chain`, which starts by focusing `editor`, and gives the editor the keyboard focus at
 * once: the chain's focus command hands it over only at the next frame, while the dialog that
 * holds it closes now, and a key typed in between would be lost on the page's body.
 */
function runFocused(editor: Editor, chain: ChainedCommands): void {
  chain.run();
  editor.view.focus();
}

/**
 * Applies the entered `text` (exactly as typed) for the dialog described by `modal` to
 * `editor`, the page editor's own instance. Every change runs as one chain that first focuses
 * the editor; a command that cannot apply changes nothing. Closing the dialog is the caller's.
 */
export function applyDialogInput(editor: Editor, modal: ModalState, text: string): void {
  const { type, context } = modal;
  if (!type || !context || editor.isDestroyed) return;
  // An address that an image may not hold is taken like an empty one: nothing changes.
  if (type === "image" && !isAllowedImageSource(text)) return;

  if (context.type === "slashcommand") {
    if (text === "") return;
    // A link is the address itself as text, linked when it passes the check.
    const marks = passesLinkCheck(text) ? [{ type: "link", attrs: { href: text } }] : [];
    const content: Content =
      type === "link" ? { type: "text", text, marks } : { type: "image", attrs: { src: text } };
    replaceRange(editor, context.range, content);
    return;
  }

  if (type === "link" && context.action === "setLink") {
    const chain = editor.chain().focus().extendMarkRange("link");
    // `setLink` refuses an address that fails the check, leaving the document as it was.
    runFocused(editor, text === "" ? chain.unsetLink() : chain.setLink({ href: text }));
  } else if (type === "image" && context.action === "addImage") {
    runFocused(editor, editor.chain().focus().setImage({ src: text }));
  }
}

/** Puts `content` in place of the typed trigger text. */
function replaceRange(editor: Editor, range: Range, content: Content): void {
  runFocused(
    editor,
    editor.chain().focus().deleteRange(range).insertContentAt(range.from, content),
  );
}
