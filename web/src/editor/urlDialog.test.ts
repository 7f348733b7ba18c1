import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Editor, Range } from "@tiptap/core";
import type { ModalState } from "../store";
import { applyDialogInput } from "./urlDialog";
import { makePageEditor, typeText } from "../../tests/editorTesting";

let editor: Editor;
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => editor?.destroy());

const A = `target="_blank" rel="noopener noreferrer nofollow" class="editor-link"`;

function toolbar(type: "link" | "image"): ModalState {
  return {
    type,
    isOpen: true,
    defaultValue: "",
    context: { type: "toolbar", editor, action: type === "link" ? "setLink" : "addImage" },
  };
}

function slash(type: "link" | "image", range: Range): ModalState {
  return {
    type,
    isOpen: true,
    defaultValue: "",
    context: { type: "slashcommand", editor, range },
  };
}

// "/lin" typed after "ab": the trigger range covers positions 3 to 7.
const TRIGGER = { from: 3, to: 7 };

describe("URL dialog confirmation", () => {
  it.each<[string, string, number | Range, () => ModalState, string, string]>([
    [
      "toolbar link on a selected word",
      "<p>one two</p>",
      { from: 5, to: 8 },
      () => toolbar("link"),
      "https://a.example",
      `<p>one <a ${A} href="https://a.example">two</a></p>`,
    ],
    [
      "toolbar link with the cursor inside a link: whole link, other attributes kept",
      `<p><a href="https://old.example" target="_self">abc</a> d</p>`,
      2,
      () => toolbar("link"),
      "https://new.example",
      `<p><a target="_self" rel="noopener noreferrer nofollow" class="editor-link" href="https://new.example">abc</a> d</p>`,
    ],
    [
      "toolbar link failing the check",
      "<p>one two</p>",
      { from: 5, to: 8 },
      () => toolbar("link"),
      "javascript:alert(1)",
      "<p>one two</p>",
    ],
    [
      "toolbar link with empty text removes the link at the cursor",
      `<p>x <a href="https://a.example">link</a> y</p>`,
      5,
      () => toolbar("link"),
      "",
      "<p>x link y</p>",
    ],
    [
      "slash link that passes: trigger replaced by the linked address",
      "<p>ab/lin</p>",
      TRIGGER,
      () => slash("link", TRIGGER),
      "https://a.example",
      `<p>ab<a ${A} href="https://a.example">https://a.example</a></p>`,
    ],
    [
      "slash link that fails: address inserted as plain text",
      "<p>ab/lin</p>",
      TRIGGER,
      () => slash("link", TRIGGER),
      "javascript:x",
      "<p>abjavascript:x</p>",
    ],
    [
      "slash link with empty text: trigger stays",
      "<p>ab/lin</p>",
      TRIGGER,
      () => slash("link", TRIGGER),
      "",
      "<p>ab/lin</p>",
    ],
    [
      "toolbar image in place of the selection",
      "<p>one two</p>",
      { from: 5, to: 8 },
      () => toolbar("image"),
      "https://a.example/pic.png",
      `<p>one <img src="https://a.example/pic.png"></p>`,
    ],
    [
      "toolbar image with a script address: nothing changes",
      "<p>one two</p>",
      { from: 5, to: 8 },
      () => toolbar("image"),
      " JaVa\tScRiPt:alert(1)",
      "<p>one two</p>",
    ],
    [
      "toolbar image with a relative address: nothing changes",
      "<p>one two</p>",
      { from: 5, to: 8 },
      () => toolbar("image"),
      "pic.png",
      "<p>one two</p>",
    ],
    ["toolbar image with empty text", "<p>one</p>", 2, () => toolbar("image"), "", "<p>one</p>"],
    [
      "slash image at the trigger",
      "<p>ab/ima</p>",
      TRIGGER,
      () => slash("image", TRIGGER),
      "data:image/png;base64,AA",
      `<p>ab<img src="data:image/png;base64,AA"></p>`,
    ],
    [
      "slash image with an HTML data address: trigger stays",
      "<p>ab/ima</p>",
      TRIGGER,
      () => slash("image", TRIGGER),
      "data:text/html,<script>alert(1)</script>",
      "<p>ab/ima</p>",
    ],
    [
      "slash image with empty text: trigger stays",
      "<p>ab/ima</p>",
      TRIGGER,
      () => slash("image", TRIGGER),
      "",
      "<p>ab/ima</p>",
    ],
  ])("%s", (_name, html, selection, modal, text, expected) => {
    editor = makePageEditor(html);
    editor.commands.setTextSelection(selection);
    applyDialogInput(editor, modal(), text);
    expect(editor.getHTML()).toBe(expected);
  });

  it("toolbar link with an empty selection outside a link links the text typed next", () => {
    editor = makePageEditor("<p>ab</p>");
    editor.commands.setTextSelection(3);
    applyDialogInput(editor, toolbar("link"), "https://a.example");
    typeText(editor, "cd");
    expect(editor.getHTML()).toBe(`<p>ab<a ${A} href="https://a.example">cd</a></p>`);
  });

  it("takes the address exactly as typed, at the trigger wherever the cursor is", () => {
    editor = makePageEditor("<p>ab/lin</p>");
    editor.commands.setTextSelection(1);
    applyDialogInput(editor, slash("link", TRIGGER), " https://a.example ");
    expect(editor.getText()).toBe("ab https://a.example ");
  });
});
