// Whether a node or mark type (with attributes) is active at the selection, as the editor's own
// `isActive` answers, read cheaply for the caret. The toolbar asks this for each of its buttons
// after every transaction; for an empty selection the editor's own answer walks the document's
// blocks from its start to the caret, once per question, which on a long page is most of the
// toolbar's work per keystroke.
import { isMarkActive, type Editor } from "@tiptap/core";

type Attributes = Record<string, unknown>;

/** Whether `attrs` holds every one of `wanted`, compared as the editor compares them. */
function holds(attrs: Attributes, wanted: Attributes): boolean {
  return Object.keys(wanted).every((key) => {
    const value = wanted[key];
    return value instanceof RegExp ? value.test(attrs[key] as string) : value === attrs[key];
  });
}

/**
 * `editor.isActive(name, attributes)`, or `editor.isActive(attributes)` for a null name. An
 * empty selection lies in exactly the caret's ancestors below the document, so its node rules
 * are answered from those; a non-empty selection gets the editor's own answer.
 */
export function activeAt(
  editor: Editor,
  name: string | null,
  attributes: Attributes = {},
): boolean {
  const { state } = editor;
  const { selection } = state;
  if (!selection.empty) {
    return name === null ? editor.isActive(attributes) : editor.isActive(name, attributes);
  }
  if (name !== null && state.schema.nodes[name] === undefined) {
    return editor.isActive(name, attributes); // a mark, or no type at all
  }
  const { $from } = selection;
  for (let depth = 1; depth <= $from.depth; depth++) {
    const node = $from.node(depth);
    if ((name === null || node.type.name === name) && holds(node.attrs, attributes)) return true;
  }
  // Without a name, a mark with those attributes counts as well.
  return name === null && isMarkActive(state, null, attributes);
}
