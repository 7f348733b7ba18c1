import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Editor } from "@tiptap/core";
import { serializeDocument } from "../document";
import { doc, makePageEditor, typeText } from "../../../tests/editorTesting";

let editor: Editor;
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => editor?.destroy());

const image = (src: string | null) =>
  `{"type":"image","attrs":{"src":${JSON.stringify(src)},"alt":null,"title":null,"width":null,"height":null}}`;
const text = (t: string) => `{"type":"text","text":${JSON.stringify(t)}}`;
const inline = (...nodes: string[]) =>
  `{"type":"paragraph","attrs":{"textAlign":null},"content":[${nodes.join(",")}]}`;

describe("stored images with a refused address", () => {
  const WEB = "https://a.example/p.png";
  const stored = doc(
    inline(text("a"), image("javascript:alert(2)"), text("b")),
    inline(image(WEB), image(null), image(" data:text/html,x"), text("c")),
  );

  it("open as stored, stay out of the view's markup, and are not written back by an edit", () => {
    editor = makePageEditor(JSON.parse(stored));
    const saves: string[] = [];
    editor.on("update", () => saves.push(serializeDocument(editor)));
    expect(serializeDocument(editor)).toBe(stored);
    const markup = editor.view.dom.innerHTML;
    expect(markup).toContain(`src="${WEB}"`);
    expect(markup).not.toMatch(/javascript|data:text/);
    // A load that the editor does not report is not saved, and is left as it is too.
    editor.commands.setContent(JSON.parse(stored), { emitUpdate: false });
    expect(serializeDocument(editor)).toBe(stored);
    expect(saves).toEqual([]);

    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    typeText(editor, "d");
    const cleaned = doc(inline(text("ab")), inline(image(WEB), image(null), text("cd")));
    expect(saves).toEqual([cleaned]);
    // The removal is no step of the user's: undoing the letter does not bring it back.
    editor.commands.undo();
    expect(serializeDocument(editor)).toBe(
      doc(inline(text("ab")), inline(image(WEB), image(null), text("c"))),
    );
  });
});

it("a saved change that brings refused images anywhere has them removed, once the page was clean", () => {
  editor = makePageEditor(
    JSON.parse(doc(inline(text("one")), inline(text("two")), inline(text("three")))),
  );
  const saves: string[] = [];
  editor.on("update", () => saves.push(serializeDocument(editor)));
  editor.commands.setTextSelection(2);
  typeText(editor, "!"); // the document is now one the guard has looked through
  const { state } = editor;
  const refused = state.schema.nodes.image!.create({ src: "javascript:alert(3)" });
  const ends: number[] = [];
  state.doc.forEach((block, offset) => ends.push(offset + block.nodeSize - 1));
  // One change at both ends of the page, and one that joins the last two blocks.
  editor.view.dispatch(state.tr.insert(ends[2]!, refused).insert(ends[0]!, refused));
  editor.view.dispatch(editor.state.tr.join(ends[1]! + 1));
  expect(saves.at(-1)).toBe(doc(inline(text("o!ne")), inline(text("twothree"))));
  expect(serializeDocument(editor)).not.toContain("javascript");
});

it("the typed image shortcut with a script address stays the typed text", () => {
  editor = makePageEditor("<p></p>");
  editor.commands.focus("end");
  typeText(editor, "![x](javascript:alert(1))");
  expect(editor.getHTML()).toBe("<p>![x](javascript:alert(1))</p>");
});
