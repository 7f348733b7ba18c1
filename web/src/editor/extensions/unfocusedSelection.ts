// The web view's context menu holds the keyboard while it is open, so the editor has lost the
// focus when the menu's "Select All" selects the editor's content. The editor does not follow
// the page's selection while it has no focus, and when the focus comes back it puts back the
// selection it had: the next key would land where the right-click was. A selection that the
// web view starts in the editor while the editor has no focus (WebKit announces it with a
// `selectstart` event on the editable element) is taken over by the editor when the focus comes
// back, before the editor would put its own back.
import { Extension } from "@tiptap/core";
import { AllSelection, Plugin, PluginKey, Selection, TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/** The page's selection as the editor's, when both its ends lie in the editor. */
function selectionFromPage(view: EditorView): Selection | null {
  const page = view.dom.ownerDocument.getSelection();
  const { anchorNode, focusNode } = page ?? {};
  if (!page || !anchorNode || !focusNode) return null;
  if (!view.dom.contains(anchorNode) || !view.dom.contains(focusNode)) return null;
  const { doc } = view.state;
  const anchor = view.posAtDOM(anchorNode, page.anchorOffset);
  const head = view.posAtDOM(focusNode, page.focusOffset);
  const from = Math.min(anchor, head);
  const to = Math.max(anchor, head);
  if (from <= Selection.atStart(doc).from && to >= Selection.atEnd(doc).to) {
    return new AllSelection(doc);
  }
  return TextSelection.between(doc.resolve(anchor), doc.resolve(head));
}

const unfocusedSelectionKey = new PluginKey("unfocusedSelection");

export const UnfocusedSelection = Extension.create({
  name: "unfocusedSelection",

  addProseMirrorPlugins() {
    let focused = false;
    let startedUnfocused = false;
    return [
      new Plugin({
        key: unfocusedSelectionKey,
        props: {
          handleDOMEvents: {
            blur: () => {
              focused = false;
              startedUnfocused = false;
              return false;
            },
            selectstart: () => {
              if (!focused) startedUnfocused = true;
              return false;
            },
            focus: (view) => {
              focused = true;
              if (startedUnfocused) {
                startedUnfocused = false;
                const selection = selectionFromPage(view);
                if (selection && !selection.eq(view.state.selection)) {
                  view.dispatch(view.state.tr.setSelection(selection));
                }
              }
              return false;
            },
          },
        },
      }),
    ];
  },
});
