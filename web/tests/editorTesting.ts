// Test helpers: a page editor without React, over the real extension set, in the test DOM.
import { Editor, type Content } from "@tiptap/core";
import { pageExtensions } from "../src/editor/pageExtensions";

/** A live editor with the page's extensions and `content` as its first document. */
export function makePageEditor(content: Content = ""): Editor {
  const element = document.createElement("div");
  document.body.appendChild(element);
  const editor = new Editor({ element, extensions: pageExtensions, content });
  editor.on("destroy", () => element.remove());
  return editor;
}

/** The JSON of a paragraph holding `text` (no marks), as stored. */
export const paragraph = (text?: string) =>
  text === undefined
    ? `{"type":"paragraph","attrs":{"textAlign":null}}`
    : `{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","text":${JSON.stringify(text)}}]}`;

/** A stored document text whose blocks are the given JSON texts. */
export const doc = (...blocks: string[]) => `{"type":"doc","content":[${blocks.join(",")}]}`;

/** A paste event for `view.pasteHTML`/`pasteText` (the test DOM has no ClipboardEvent). */
export function pasteEvent(): ClipboardEvent {
  const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
  Object.defineProperty(event, "clipboardData", { value: null });
  return event;
}

/**
 * Types `text` one character at a time the way the view handles keyboard input: input rules
 * first, else a plain insertion, each as its own transaction.
 */
export function typeText(editor: Editor, text: string): void {
  const view = editor.view;
  for (const character of text) {
    const { from, to } = view.state.selection;
    const insert = () => view.state.tr.insertText(character, from, to);
    const handled = view.someProp("handleTextInput", (handler) =>
      handler(view, from, to, character, insert),
    );
    if (!handled) view.dispatch(insert());
  }
}

/** Presses a key combination on the editor's editable element, e.g. ("t", { ctrl, shift }). */
export function pressKey(
  editor: Editor,
  key: string,
  modifiers: { ctrl?: boolean; shift?: boolean; alt?: boolean } = {},
): boolean {
  const upper = key.length === 1 ? key.toUpperCase() : key;
  const event = new KeyboardEvent("keydown", {
    key: modifiers.shift && key.length === 1 ? upper : key,
    keyCode: key.length === 1 ? upper.charCodeAt(0) : 0,
    ctrlKey: modifiers.ctrl ?? false,
    shiftKey: modifiers.shift ?? false,
    altKey: modifiers.alt ?? false,
    bubbles: true,
    cancelable: true,
  });
  editor.view.dom.dispatchEvent(event);
  return event.defaultPrevented;
}
