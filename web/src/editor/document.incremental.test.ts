// The stored page text is written from each block's kept text; after any kind of edit it must
// still be exactly the editor's JSON document through `JSON.stringify`, never a block's text
// from before the edit.
import { afterEach, expect, it } from "vitest";
import type { Editor } from "@tiptap/core";
import { serializeDocument } from "./document";
import { makePageEditor, typeText } from "../../tests/editorTesting";

let editor: Editor;
afterEach(() => editor?.destroy());

const START =
  "<h2>Notes</h2><p>first line</p><ul><li><p>item</p></li></ul>" +
  '<pre><code class="language-js">const a = 1;</code></pre><p>last</p>';

// Each step changes the document in its own way: text in one block, a block's attributes or
// marks, blocks split, joined, wrapped, removed or added, history, and a whole new document.
/** The position just inside the end of the document's `index`th block. */
const endOfBlock = (editor: Editor, index: number) => {
  let position = 0;
  for (let i = 0; i <= index; i++) position += editor.state.doc.child(i).nodeSize;
  return position - 1;
};

const steps: [string, (editor: Editor) => void][] = [
  [
    "typing at the end of a paragraph",
    (e) => {
      e.commands.setTextSelection(endOfBlock(e, 1));
      typeText(e, "xyz");
    },
  ],
  [
    "typing inside a list item",
    (e) => {
      e.commands.setTextSelection(endOfBlock(e, 2) - 2);
      typeText(e, "s");
    },
  ],
  ["aligning a paragraph", (e) => e.chain().setTextSelection(9).setTextAlign("center").run()],
  ["making a word bold", (e) => e.chain().setTextSelection({ from: 9, to: 13 }).toggleBold().run()],
  ["splitting a block", (e) => e.chain().setTextSelection(11).splitBlock().run()],
  ["joining it back", (e) => e.chain().joinBackward().run()],
  ["making a heading", (e) => e.chain().setTextSelection(9).toggleHeading({ level: 3 }).run()],
  ["wrapping it in a quote", (e) => e.chain().setTextSelection(9).toggleBlockquote().run()],
  ["undoing", (e) => e.commands.undo()],
  ["redoing", (e) => e.commands.redo()],
  [
    "inserting a table",
    (e) => e.chain().setTextSelection(2).insertTable({ rows: 2, cols: 2 }).run(),
  ],
  [
    "deleting the first block",
    (e) => e.commands.deleteRange({ from: 0, to: endOfBlock(e, 0) + 1 }),
  ],
  ["replacing the whole document", (e) => e.commands.setContent("<p>new</p><p>text</p>")],
  ["emptying the document", (e) => e.commands.clearContent(true)],
];

it("writes the same text as the editor's JSON document after every kind of edit", () => {
  editor = makePageEditor(START);
  expect(serializeDocument(editor)).toBe(JSON.stringify(editor.getJSON()));
  for (const [name, step] of steps) {
    const before = editor.state.doc;
    step(editor);
    expect(editor.state.doc.eq(before), name).toBe(false);
    expect(serializeDocument(editor), name).toBe(JSON.stringify(editor.getJSON()));
  }
});

it("gives two editors over one text the same stored text", () => {
  editor = makePageEditor(START);
  const other = makePageEditor(START);
  try {
    typeText(other, "q");
    expect(serializeDocument(editor)).toBe(JSON.stringify(editor.getJSON()));
    expect(serializeDocument(other)).toBe(JSON.stringify(other.getJSON()));
  } finally {
    other.destroy();
  }
});
