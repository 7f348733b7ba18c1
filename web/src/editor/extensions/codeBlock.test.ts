// The code-block highlighting updates only the blocks an edit touched; after any series of
// edits its decorations must be those of highlighting the whole document afresh, as the
// lowlight extension does when an editor is made.
import { afterEach, expect, it, vi } from "vitest";
import { Editor, type JSONContent } from "@tiptap/core";
import { CodeBlockLowlight } from "@tiptap/extension-code-block-lowlight";
import { TextSelection } from "@tiptap/pm/state";
import { pageExtensions } from "../pageExtensions";
import { makePageEditor, pasteEvent, typeText } from "../../../tests/editorTesting";
import { PageCodeBlock } from "./codeBlock";
import {
  FIRST_HIGHLIGHT_AT_ONCE_LIMIT,
  codeHighlightingKey,
  highlightDocument,
} from "./codeHighlighting";
import { lowlight } from "./highlighter";

const editors: Editor[] = [];
afterEach(() => {
  while (editors.length) editors.pop()!.destroy();
});

/** An editor whose code blocks are highlighted by the lowlight extension itself. */
function referenceEditor(content: JSONContent): Editor {
  const element = document.createElement("div");
  document.body.appendChild(element);
  const extensions = pageExtensions.map((extension) =>
    extension === PageCodeBlock
      ? CodeBlockLowlight.configure({ lowlight, defaultLanguage: null, exitOnArrowUp: false })
      : extension,
  );
  const editor = new Editor({ element, extensions, content });
  editors.push(editor);
  return editor;
}

const codeMarkup = (editor: Editor) =>
  [...editor.view.dom.querySelectorAll("pre")].map((pre) => pre.innerHTML);

const ranges = (editor: Editor) =>
  codeHighlightingKey
    .getState(editor.state)!
    .find()
    .map((decoration) => [decoration.from, decoration.to])
    .sort((a, b) => a[0]! - b[0]!);

/** The start of the text of the `index`th code block (in document order). */
function codeStart(editor: Editor, index: number): number {
  const starts: number[] = [];
  editor.state.doc.descendants((node, pos) => {
    if (node.type.name === "codeBlock") starts.push(pos + 1);
  });
  return starts[index]!;
}

const caretAt = (editor: Editor, pos: number) =>
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, pos)));

const START =
  `<p>intro</p><pre><code class="language-js">const a = 1;\nfunction f() { return "s"; }</code></pre>` +
  `<ul><li><p>item</p><pre><code class="language-python">def g(x):\n    return x</code></pre></li></ul>` +
  `<pre><code>SELECT id FROM pages WHERE title = 'a';</code></pre>` +
  `<pre><code class="language-nonesuch">plain? maybe</code></pre><p>outro</p>`;

const edits: [string, (editor: Editor) => void][] = [
  ["typing in a code block", (e) => (caretAt(e, codeStart(e, 0) + 5), typeText(e, " b = 2,"))],
  ["typing a repeated character", (e) => (caretAt(e, codeStart(e, 0) + 1), typeText(e, "cc"))],
  ["typing in a paragraph", (e) => (caretAt(e, 3), typeText(e, "xy"))],
  ["typing in a nested code block", (e) => (caretAt(e, codeStart(e, 1) + 3), typeText(e, "_h"))],
  ["a new line in a code block", (e) => (caretAt(e, codeStart(e, 0) + 4), typeText(e, "\n"))],
  [
    "changing the language",
    (e) => (
      caretAt(e, codeStart(e, 0)),
      e.commands.updateAttributes("codeBlock", { language: "css" })
    ),
  ],
  [
    "clearing the language",
    (e) => (
      caretAt(e, codeStart(e, 0)),
      e.commands.updateAttributes("codeBlock", { language: null })
    ),
  ],
  [
    "an unknown language",
    (e) => (
      caretAt(e, codeStart(e, 2)),
      e.commands.updateAttributes("codeBlock", { language: "sql" })
    ),
  ],
  ["splitting a code block", (e) => e.view.dispatch(e.state.tr.split(codeStart(e, 0) + 6))],
  ["joining it again", (e) => e.view.dispatch(e.state.tr.join(codeStart(e, 1) - 1))],
  [
    "joining a paragraph onto a code block",
    (e) => (caretAt(e, e.state.doc.content.size - 6), e.commands.joinBackward()),
  ],
  [
    "a code block into a paragraph",
    (e) => (caretAt(e, codeStart(e, 2) + 2), e.commands.setParagraph()),
  ],
  ["a paragraph into a code block", (e) => (caretAt(e, 3), e.commands.toggleCodeBlock())],
  [
    "pasting a code block",
    (e) => (
      caretAt(e, e.state.doc.content.size - 1),
      e.view.pasteHTML(
        `<pre><code class="language-css">a { color: red }</code></pre>`,
        pasteEvent(),
      )
    ),
  ],
  [
    "text put into a code block from outside it",
    (e) => (caretAt(e, 2), e.commands.insertContentAt(codeStart(e, 1) + 1, "var = 'x' ")),
  ],
  [
    "deleting a code block",
    (e) =>
      e.commands.deleteRange({
        from: codeStart(e, 1) - 1,
        to: codeStart(e, 1) - 1 + e.state.doc.resolve(codeStart(e, 1)).parent.nodeSize,
      }),
  ],
  ["undoing", (e) => e.commands.undo()],
  ["undoing again", (e) => e.commands.undo()],
  ["redoing", (e) => e.commands.redo()],
  ["the same document set again", (e) => e.commands.setContent(e.getJSON())],
  [
    "a new document",
    (e) =>
      e.commands.setContent(`<pre><code class="language-js">let x = 'y';</code></pre><p>z</p>`),
  ],
];

it("highlights code blocks with the token classes of the lowlight extension", () => {
  const editor = makePageEditor(START);
  editors.push(editor);
  const markup = codeMarkup(editor);
  expect(markup[0]).toContain(`<span class="hljs-keyword">const</span>`);
  expect(markup[0]).toContain(`<span class="hljs-title function_">f</span>`);
  expect(markup).toEqual(codeMarkup(referenceEditor(editor.getJSON())));
});

it("keeps the decorations equal to a full highlight after every kind of edit", () => {
  const editor = makePageEditor(START);
  editors.push(editor);
  for (const [name, edit] of edits) {
    const before = editor.state.doc;
    edit(editor);
    expect(editor.state.doc.eq(before) && name !== "the same document set again", name).toBe(false);
    const full = highlightDocument(editor.state.doc, "codeBlock", lowlight)
      .find()
      .map((decoration) => [decoration.from, decoration.to]);
    expect(ranges(editor), name).toEqual(full);
    expect(codeMarkup(editor), name).toEqual(codeMarkup(referenceEditor(editor.getJSON())));
  }
});

it("highlights a page with much code just after its first frame, edits made before included", async () => {
  const block = `<pre><code class="language-js">const value = "${"x".repeat(200)}";</code></pre>`;
  const count = Math.ceil(FIRST_HIGHLIGHT_AT_ONCE_LIMIT / 200) + 1;
  vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame"] });
  try {
    const editor = makePageEditor(`<p>intro</p>${block.repeat(count)}`);
    editors.push(editor);
    // Shown at once, highlighted only once the first frame is drawn.
    expect(ranges(editor)).toEqual([]);
    caretAt(editor, codeStart(editor, 0) + 5);
    typeText(editor, " b = 2,");
    await vi.runAllTimersAsync();
    const full = highlightDocument(editor.state.doc, "codeBlock", lowlight)
      .find()
      .map((decoration) => [decoration.from, decoration.to]);
    expect(full.length).toBeGreaterThan(count);
    expect(ranges(editor)).toEqual(full);
  } finally {
    vi.useRealTimers();
  }
});

it("brings the first highlighting of a page with much code without changing its document", async () => {
  // Ending in a code block: the first transaction of any kind would append a paragraph to it.
  const block = `{"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"const value = \\"${"x".repeat(200)}\\";"}]}`;
  const count = Math.ceil(FIRST_HIGHLIGHT_AT_ONCE_LIMIT / 200) + 1;
  const stored = `{"type":"doc","content":[${Array(count).fill(block).join(",")}]}`;
  vi.useFakeTimers({ toFake: ["setTimeout", "requestAnimationFrame"] });
  try {
    const editor = makePageEditor(JSON.parse(stored) as JSONContent);
    editors.push(editor);
    const opened = editor.state.doc;
    const updates = vi.fn();
    editor.on("update", updates);
    expect(ranges(editor)).toEqual([]);
    await vi.runAllTimersAsync();
    expect(ranges(editor).length).toBeGreaterThan(count);
    expect(editor.state.doc).toBe(opened);
    expect(JSON.stringify(editor.getJSON())).toBe(stored);
    expect(updates).not.toHaveBeenCalled();
    expect(editor.can().undo()).toBe(false);
    // Placing the cursor still gives the page its trailing paragraph, as for any page.
    caretAt(editor, codeStart(editor, 0));
    expect(editor.state.doc.lastChild!.type.name).toBe("paragraph");
    expect(updates).toHaveBeenCalledTimes(1);
  } finally {
    vi.useRealTimers();
  }
});
