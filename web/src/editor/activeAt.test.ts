// The toolbar's cheap reading of the active node and mark types must answer exactly as the
// editor's own `isActive`, wherever the selection is.
import type { Editor } from "@tiptap/core";
import { GapCursor } from "@tiptap/pm/gapcursor";
import { Selection, TextSelection } from "@tiptap/pm/state";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { activeAt } from "./activeAt";
import { makePageEditor } from "../../tests/editorTesting";

let editor: Editor;
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => editor?.destroy());

const QUESTIONS: [string | null, Record<string, unknown>?][] = [
  ["bold"],
  ["italic"],
  ["heading", { level: 2 }],
  ["heading", { level: 3 }],
  [null, { textAlign: "center" }],
  [null, { textAlign: "left" }],
  [null, { level: 2 }],
  [null, {}],
  ["paragraph", { textAlign: /cent/ }],
  ["bulletList"],
  ["listItem"],
  ["taskList"],
  ["blockquote"],
  ["codeBlock"],
  ["table"],
  ["tableCell"],
  ["horizontalRule"],
  ["no such type"],
];

it("answers as isActive at every position of the page and over ranges", () => {
  editor = makePageEditor(
    '<h2 style="text-align: center">Title <strong>bold</strong></h2>' +
      "<p>plain <em>it</em> <strong>strong</strong></p>" +
      '<ul><li><p>one</p><ul data-type="taskList"><li data-type="taskItem"><p>task</p></li></ul></li></ul>' +
      "<blockquote><p>quoted</p></blockquote>" +
      "<pre><code>code()</code></pre>" +
      "<table><tr><th><p>h</p></th><td><p>c</p></td></tr></table><hr>" +
      "<blockquote><table><tr><td><p>d</p></td></tr></table><hr></blockquote>",
  );
  // The first transaction gives the page its trailing paragraph; the document stays after it.
  editor.view.dispatch(editor.state.tr);
  const size = editor.state.doc.content.size;
  const selections: Selection[] = [];
  for (let pos = 0; pos <= size; pos++) {
    selections.push(Selection.near(editor.state.doc.resolve(pos)));
    selections.push(Selection.near(editor.state.doc.resolve(pos), -1));
    // A gap cursor after each block that no text position lies beside (a table, a rule).
    const $pos = editor.state.doc.resolve(pos);
    const [before, after] = [$pos.nodeBefore, $pos.nodeAfter];
    if (!$pos.parent.inlineContent && before?.isBlock && !before.isTextblock && !after?.isTextblock)
      selections.push(new GapCursor($pos));
  }
  for (const [from, to] of [
    [2, 6],
    [1, size - 1],
  ] as const) {
    selections.push(TextSelection.create(editor.state.doc, from, to));
  }
  let compared = 0;
  for (const selection of selections) {
    editor.view.dispatch(editor.state.tr.setSelection(selection));
    for (const [name, attributes] of QUESTIONS) {
      const expected =
        name === null ? editor.isActive(attributes ?? {}) : editor.isActive(name, attributes);
      expect(
        activeAt(editor, name, attributes),
        `${name} at ${JSON.stringify(selection.toJSON())}`,
      ).toBe(expected);
      compared += expected ? 1 : 0;
    }
  }
  expect(compared).toBeGreaterThan(100); // the cases do reach active types
  expect(selections.some((selection) => selection instanceof GapCursor)).toBe(true);
});
