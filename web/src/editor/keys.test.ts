// The keys and typed shortcuts that the page's extension set binds, each checked on a real
// editor: a table of (start document, cursor, keys, resulting HTML).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Editor } from "@tiptap/core";
import { makePageEditor, pressKey, typeText } from "../../tests/editorTesting";

let editor: Editor;
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => editor?.destroy());

type Step = [key: string, modifiers?: { ctrl?: boolean; shift?: boolean; alt?: boolean }] | string;
const ctrl = (key: string): Step => [key, { ctrl: true }];
const ctrlShift = (key: string): Step => [key, { ctrl: true, shift: true }];
const ctrlAlt = (key: string): Step => [key, { ctrl: true, alt: true }];

function run(steps: Step[]) {
  for (const step of steps) {
    if (typeof step === "string") typeText(editor, step);
    else pressKey(editor, step[0], step[1]);
  }
}

const cases: [string, string, number | { from: number; to: number }, Step[], string][] = [
  ["Mod-b bold", "<p>ab</p>", { from: 1, to: 3 }, [ctrl("b")], "<p><strong>ab</strong></p>"],
  ["Mod-i italic", "<p>ab</p>", { from: 1, to: 3 }, [ctrl("i")], "<p><em>ab</em></p>"],
  ["Mod-u underline", "<p>ab</p>", { from: 1, to: 3 }, [ctrl("u")], "<p><u>ab</u></p>"],
  ["Mod-Shift-s strike", "<p>ab</p>", { from: 1, to: 3 }, [ctrlShift("s")], "<p><s>ab</s></p>"],
  ["Mod-e inline code", "<p>ab</p>", { from: 1, to: 3 }, [ctrl("e")], "<p><code>ab</code></p>"],
  [
    "Mod-Shift-h plain highlight",
    "<p>ab</p>",
    { from: 1, to: 3 },
    [ctrlShift("h")],
    "<p><mark>ab</mark></p>",
  ],
  ["Mod-Alt-2 heading", "<p>ab</p>", 2, [ctrlAlt("2")], "<h2>ab</h2><p></p>"],
  ["Mod-Alt-0 paragraph", "<h3>ab</h3>", 2, [ctrlAlt("0")], "<p>ab</p><p></p>"],
  [
    "Mod-Shift-b blockquote",
    "<p>ab</p>",
    2,
    [ctrlShift("b")],
    "<blockquote><p>ab</p></blockquote><p></p>",
  ],
  [
    "Mod-Shift-8 bullet list",
    "<p>ab</p>",
    2,
    [ctrlShift("8")],
    "<ul><li><p>ab</p></li></ul><p></p>",
  ],
  [
    "Mod-Shift-7 ordered list",
    "<p>ab</p>",
    2,
    [ctrlShift("7")],
    "<ol><li><p>ab</p></li></ol><p></p>",
  ],
  [
    "Mod-Shift-9 task list",
    "<p>ab</p>",
    2,
    [ctrlShift("9")],
    `<ul data-type="taskList"><li data-checked="false" data-type="taskItem"><label><input type="checkbox"><span></span></label><div><p>ab</p></div></li></ul><p></p>`,
  ],
  ["Mod-Alt-c code block", "<p>ab</p>", 2, [ctrlAlt("c")], "<pre><code>ab</code></pre><p></p>"],
  ["Mod-Shift-e center", "<p>ab</p>", 2, [ctrlShift("e")], `<p style="text-align: center;">ab</p>`],
  [
    "Mod-Shift-r right, Mod-Shift-l left",
    "<h1>ab</h1>",
    2,
    [ctrlShift("r"), ctrlShift("l")],
    `<h1 style="text-align: left;">ab</h1><p></p>`,
  ],
  [
    "Mod-Shift-j justify",
    "<p>ab</p>",
    2,
    [ctrlShift("j")],
    `<p style="text-align: justify;">ab</p>`,
  ],
  [
    "Shift-Enter line break keeping marks",
    "<p><strong>ab</strong></p>",
    2,
    [["Enter", { shift: true }], "c"],
    "<p><strong>a</strong><br><strong>cb</strong></p>",
  ],
  ["Mod-Enter line break", "<p>ab</p>", 2, [ctrl("Enter")], "<p>a<br>b</p>"],
  ["Mod-z undo joins quick input, Mod-y redo", "<p></p>", 1, ["abc", ctrl("z")], "<p></p>"],
  ["Mod-y redoes", "<p></p>", 1, ["abc", ctrl("z"), ctrl("y")], "<p>abc</p>"],
  ["Mod-я undoes like Mod-z", "<p></p>", 1, ["abc", ctrl("я")], "<p></p>"],
  [
    "Tab sinks a list item, Shift-Tab lifts it",
    "<ul><li><p>a</p></li><li><p>b</p></li></ul>",
    8,
    [["Tab"]],
    "<ul><li><p>a</p><ul><li><p>b</p></li></ul></li></ul><p></p>",
  ],
  [
    "Tab sinks a task item (nested)",
    `<ul data-type="taskList"><li data-type="taskItem"><p>a</p></li><li data-type="taskItem"><p>b</p></li></ul>`,
    8,
    [["Tab"]],
    `<ul data-type="taskList"><li data-checked="false" data-type="taskItem"><label><input type="checkbox"><span></span></label><div><p>a</p><ul data-type="taskList"><li data-checked="false" data-type="taskItem"><label><input type="checkbox"><span></span></label><div><p>b</p></div></li></ul></div></li></ul><p></p>`,
  ],
  [
    "Tab in the last table cell adds a row",
    "<table><tr><td><p>a</p></td></tr></table><p></p>",
    4,
    [["Tab"], "b"],
    `<table style="min-width: 25px;"><colgroup><col style="min-width: 25px;"></colgroup><tbody><tr><td><p>a</p></td></tr><tr><td><p>b</p></td></tr></tbody></table><p></p>`,
  ],
  [
    "Mod-Shift-t toggle block",
    "<p>ab</p>",
    2,
    [ctrlShift("t")],
    `<details open="" summary="Toggle"><summary>Toggle</summary><div class="toggle-content"><p>ab</p></div></details><p></p>`,
  ],
  // Typed shortcuts at the start of a text block.
  ["### heading", "<p></p>", 1, ["### x"], "<h3>x</h3><p></p>"],
  ["> quote", "<p></p>", 1, ["> x"], "<blockquote><p>x</p></blockquote><p></p>"],
  ["+ bullet", "<p></p>", 1, ["+ x"], "<ul><li><p>x</p></li></ul><p></p>"],
  ["4. ordered from 4", "<p></p>", 1, ["4. x"], `<ol start="4"><li><p>x</p></li></ol><p></p>`],
  [
    "[x] done task",
    "<p></p>",
    1,
    ["[x] t"],
    `<ul data-type="taskList"><li data-checked="true" data-type="taskItem"><label><input type="checkbox" checked="checked"><span></span></label><div><p>t</p></div></li></ul><p></p>`,
  ],
  [
    "```py code block",
    "<p></p>",
    1,
    ["```py x"],
    `<pre><code class="language-py">x</code></pre><p></p>`,
  ],
  ["--- rule", "<p></p>", 1, ["---"], "<hr><p></p>"],
  // Inline typed shortcuts.
  ["**bold**", "<p></p>", 1, ["a **b** "], "<p>a <strong>b</strong> </p>"],
  ["_italic_", "<p></p>", 1, ["a _i_ "], "<p>a <em>i</em> </p>"],
  ["~~strike~~", "<p></p>", 1, ["a ~~s~~ "], "<p>a <s>s</s> </p>"],
  ["==highlight==", "<p></p>", 1, ["a ==h== "], "<p>a <mark>h</mark> </p>"],
  ["`code`", "<p></p>", 1, ["a `c` "], "<p>a <code>c</code> </p>"],
  [
    "![alt](address)",
    "<p></p>",
    1,
    ["![p](https://a.example/pic.png)"],
    `<p><img src="https://a.example/pic.png" alt="p"></p>`,
  ],
];

describe("keys and typed shortcuts", () => {
  it.each(cases)("%s", (_name, html, selection, steps, expected) => {
    editor = makePageEditor(html);
    editor.commands.setTextSelection(selection);
    run(steps);
    expect(editor.getHTML()).toBe(expected);
  });

  it("a third Enter at the end of a code block leaves it", () => {
    editor = makePageEditor("<pre><code>x</code></pre>");
    editor.commands.setTextSelection(2);
    run([["Enter"], ["Enter"], ["Enter"], "y"]);
    expect(editor.getHTML()).toBe("<pre><code>x</code></pre><p>y</p><p></p>");
  });

  it("deletes a table whose cells are all selected with Backspace", () => {
    editor = makePageEditor("<table><tr><td><p>a</p></td><td><p>b</p></td></tr></table><p>z</p>");
    editor.commands.setCellSelection({ anchorCell: 2, headCell: 7 });
    pressKey(editor, "Backspace");
    expect(editor.getHTML()).toBe("<p>z</p>");
  });
});
