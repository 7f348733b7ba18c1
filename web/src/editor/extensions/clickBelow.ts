// A click in the empty part of the page below the document puts the caret at the document's
// end, so that what is typed next lands in the page. Without it a click below a closing table
// or code block finds no text position there: the caret goes nowhere, or into the last cell or
// the code.
//
// The empty part is the editable element's own area under its last block (it has a minimum
// height) and the page around the editor below it, outside the editable element.
import { Extension } from "@tiptap/core";
import {
  Plugin,
  PluginKey,
  TextSelection,
  type EditorState,
  type Transaction,
} from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/** The page's scrolling area, around the title and the editor. */
const PAGE_AREA = ".editor-container";

/**
 * The transaction that puts the caret at the end of `state`'s document: at the end of a closing
 * paragraph, or else in an empty paragraph appended after the last block (the one the editor
 * appends after any closing block other than a paragraph).
 */
function caretAtEndTransaction(state: EditorState): Transaction {
  const { doc, schema, tr } = state;
  const paragraph = schema.nodes.paragraph!;
  if (doc.lastChild?.type !== paragraph) tr.insert(doc.content.size, paragraph.create());
  return tr.setSelection(TextSelection.create(tr.doc, tr.doc.content.size - 1)).scrollIntoView();
}

/** Whether a press at `clientY` lies below the document's last block. */
function belowLastBlock(view: EditorView, clientY: number): boolean {
  const { doc } = view.state;
  const last = doc.lastChild;
  if (!last) return false;
  const dom = view.nodeDOM(doc.content.size - last.nodeSize);
  if (!(dom instanceof Element)) return false;
  return clientY > dom.getBoundingClientRect().bottom;
}

function placeCaretAtEnd(view: EditorView, event: MouseEvent): boolean {
  if (event.button !== 0 || !view.editable || !belowLastBlock(view, event.clientY)) return false;
  // The press's own focus change and text selection would undo the caret placed here.
  event.preventDefault();
  view.dispatch(caretAtEndTransaction(view.state));
  view.focus();
  return true;
}

/** Whether a press on the scrolling `element` is on its vertical scroll bar (which scrolls it). */
function onScrollBar(element: Element, event: MouseEvent): boolean {
  if (element.scrollHeight <= element.clientHeight) return false;
  const box = element.getBoundingClientRect();
  return event.clientX >= box.left + element.clientLeft + element.clientWidth;
}

const clickBelowKey = new PluginKey("clickBelow");

export const ClickBelow = Extension.create({
  name: "clickBelow",

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: clickBelowKey,
        props: {
          handleDOMEvents: {
            // Presses on the editable element itself, not on one of its blocks.
            mousedown: (view, event) => event.target === view.dom && placeCaretAtEnd(view, event),
          },
        },
        view: (view) => {
          // The page around the editor is outside its element, and the element is put into the
          // page only after the view is made: the press is looked at from the document.
          const page = view.dom.ownerDocument;
          const onPress = (event: MouseEvent) => {
            const target = event.target;
            if (!(target instanceof Element) || target === view.dom) return;
            if (!target.contains(view.dom) || !target.closest(PAGE_AREA)) return;
            if (onScrollBar(target, event)) return;
            placeCaretAtEnd(view, event);
          };
          page.addEventListener("mousedown", onPress);
          return { destroy: () => page.removeEventListener("mousedown", onPress) };
        },
      }),
    ];
  },
});
