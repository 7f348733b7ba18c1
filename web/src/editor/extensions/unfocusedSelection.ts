// The web view's context menu holds the keyboard while it is open, so the editor has lost the
// focus when the menu's "Select All" selects the editor's content. The editor does not follow
// the page's selection while it has no focus, and when the focus comes back it puts back the
// selection it had: the next key would land where the right-click was. A selection of the
// editor's whole content that the web view starts while the editor has no focus (WebKit
// announces it with a `selectstart` event on the editable element) is taken over by the editor
// when the focus comes back, before the editor would put its own back.
import { Extension } from "@tiptap/core";
import { AllSelection, Plugin, PluginKey, Selection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/** Whether the page's selection holds the editor's whole content. */
function pageSelectsAll(view: EditorView): boolean {
  const page = view.dom.ownerDocument.getSelection();
  const { anchorNode, focusNode } = page ?? {};
  if (!page || !anchorNode || !focusNode) return false;
  if (!view.dom.contains(anchorNode) || !view.dom.contains(focusNode)) return false;
  const { doc } = view.state;
  const anchor = view.posAtDOM(anchorNode, page.anchorOffset);
  const head = view.posAtDOM(focusNode, page.focusOffset);
  return (
    Math.min(anchor, head) <= Selection.atStart(doc).from &&
    Math.max(anchor, head) >= Selection.atEnd(doc).to
  );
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
                const all = new AllSelection(view.state.doc);
                if (pageSelectsAll(view) && !all.eq(view.state.selection)) {
                  view.dispatch(view.state.tr.setSelection(all));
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
