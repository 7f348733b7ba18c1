import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Editor } from "@tiptap/core";
import { serializeDocument } from "../document";
import { doc, makePageEditor, typeText } from "../testing";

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

it("the typed image shortcut with a script address stays the typed text", () => {
  editor = makePageEditor("<p></p>");
  editor.commands.focus("end");
  typeText(editor, "![x](javascript:alert(1))");
  expect(editor.getHTML()).toBe("<p>![x](javascript:alert(1))</p>");
});
