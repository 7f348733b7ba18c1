import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Editor } from "@tiptap/core";
import { serializeDocument } from "../document";
import {
  doc,
  makePageEditor,
  paragraph as p,
  pasteEvent,
  pressKey,
} from "../../../tests/editorTesting";

let editor: Editor;
afterEach(() => editor?.destroy());
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

const toggle = (open: boolean, summary: string, ...blocks: string[]) =>
  `{"type":"toggleBlock","attrs":{"open":${open},"summary":${JSON.stringify(summary)}},"content":[${blocks.join(",")}]}`;

describe("toggleBlock", () => {
  it("Mod-Shift-t wraps a paragraph in an open toggle block and lifts it out again", () => {
    editor = makePageEditor("<p>one</p>");
    editor.commands.setTextSelection(2);
    expect(pressKey(editor, "t", { ctrl: true, shift: true })).toBe(true);
    expect(serializeDocument(editor)).toBe(doc(toggle(true, "Toggle", p("one")), p()));
    editor.commands.setTextSelection(3);
    pressKey(editor, "t", { ctrl: true, shift: true });
    expect(serializeDocument(editor)).toBe(doc(p("one"), p()));
  });

  it("setToggleBlock wraps every selected block, usable in chains", () => {
    editor = makePageEditor("<p>a</p><p>b</p><p>c</p>");
    expect(editor.chain().setTextSelection({ from: 1, to: 5 }).setToggleBlock().run()).toBe(true);
    expect(serializeDocument(editor)).toBe(doc(toggle(true, "Toggle", p("a"), p("b")), p("c")));
  });

  it("renders details, summary and div.toggle-content, open only while open", () => {
    editor = makePageEditor(
      `<details open><summary>S</summary><p>x</p></details><details><p>y</p></details>`,
    );
    expect(editor.getHTML()).toBe(
      `<details open="" summary="S"><summary>S</summary><div class="toggle-content"><p>S</p><p>x</p></div></details>` +
        `<details summary="Toggle"><summary>Toggle</summary><div class="toggle-content"><p>y</p></div></details>`,
    );
  });

  it.each([
    [
      "an empty summary",
      `<details open><summary></summary><p>x</p></details>`,
      toggle(true, "Toggle", p("x")),
    ],
    [
      "no open attribute",
      `<details><summary>Closed</summary><p>x</p></details>`,
      toggle(false, "Closed", p("Closed"), p("x")),
    ],
  ])("pasted details with %s", (_name, html, stored) => {
    editor = makePageEditor("<p></p>");
    editor.view.pasteHTML(html, pasteEvent());
    expect(serializeDocument(editor)).toBe(doc(stored, p()));
  });

  it("copying a toggle block and pasting it back puts its summary first in the content", () => {
    editor = makePageEditor(`<details open><p>body</p></details>`);
    const { dom } = editor.view.serializeForClipboard(
      editor.state.doc.slice(0, editor.state.doc.content.size),
    );
    editor.commands.setContent("");
    editor.view.pasteHTML(dom.innerHTML, pasteEvent());
    expect(serializeDocument(editor)).toBe(
      doc(toggle(true, "Toggle", p("Toggle"), p("body")), p()),
    );
  });
});
