// What the context menu's "Select All" does to the editor: it runs while the menu holds the
// keyboard, after the editor's blur; the editor takes the whole content's selection over when
// the focus comes back. Focus coming back without such a selection keeps the editor's own.
import { afterEach, describe, expect, it } from "vitest";
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { doc, makePageEditor, paragraph } from "../../../tests/editorTesting";

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

/** An editor over two paragraphs, focused, with the caret after "he". */
function editorWithCaret(): Editor {
  editor = makePageEditor(JSON.parse(doc(paragraph("hello"), paragraph("world"))));
  const { view } = editor;
  view.focus();
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 3)));
  return editor;
}

const fire = (target: Element, type: string) => target.dispatchEvent(new Event(type));

describe("a selection made while the editor has no focus", () => {
  it("is the editor's when the focus is back, after the menu's Select All", () => {
    const { view } = editorWithCaret();
    fire(view.dom, "blur");
    fire(view.dom, "selectstart");
    document.getSelection()!.selectAllChildren(view.dom);
    fire(view.dom, "focus");
    expect(view.state.selection.toJSON()).toEqual({ type: "all" });
  });

  it("of part of the text (a press while the editor has no focus) leaves the editor's own", () => {
    const { view } = editorWithCaret();
    fire(view.dom, "blur");
    fire(view.dom, "selectstart");
    const text = view.dom.querySelector("p")!.firstChild!;
    document.getSelection()!.setBaseAndExtent(text, 1, text, 4);
    fire(view.dom, "focus");
    expect(view.state.selection.toJSON()).toEqual({ type: "text", anchor: 3, head: 3 });
  });

  it("is not started by the editor itself: a focus that comes back keeps the editor's caret", () => {
    const { view } = editorWithCaret();
    fire(view.dom, "blur");
    // The page's selection wanders (a dialog's field, say) without a selection started here.
    document.getSelection()!.selectAllChildren(view.dom);
    fire(view.dom, "focus");
    expect(view.state.selection.toJSON()).toEqual({ type: "text", anchor: 3, head: 3 });
  });

  it("is only the one started while the editor had no focus", () => {
    const { view } = editorWithCaret();
    fire(view.dom, "selectstart"); // a selection by the mouse, with the focus here
    fire(view.dom, "blur");
    document.getSelection()!.selectAllChildren(view.dom);
    fire(view.dom, "focus");
    expect(view.state.selection.toJSON()).toEqual({ type: "text", anchor: 3, head: 3 });
  });
});
