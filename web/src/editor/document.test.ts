import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import type { Editor } from "@tiptap/core";
import type { Content } from "@tiptap/core";
import { documentFromValue, readStoredContent, serializeDocument } from "./document";
import { pageSchema } from "./pageExtensions";
import { doc, makePageEditor, paragraph, pasteEvent } from "../../tests/editorTesting";

let editor: Editor;
let warn: MockInstance<typeof console.warn>;

beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => editor?.destroy());

const p = paragraph;

/** The document the editor opens for a stored text that it can read. */
function readable(content: string): Content {
  const reading = readStoredContent(content, pageSchema());
  if (!("document" in reading)) throw new Error(`unreadable: ${reading.unreadable}`);
  return reading.document;
}
const LINK = `{"type":"link","attrs":{"href":"https://a.example","target":"_blank","rel":"noopener noreferrer nofollow","class":"editor-link"}}`;

describe("stored page document", () => {
  // Each case: a document built from HTML in the editor, and its exact stored text.
  const cases: [string, string, string][] = [
    [
      "the example line: a heading and a bold word",
      "<h1>Untitled</h1><p><strong>Welcome</strong></p>",
      `{"type":"doc","content":[{"type":"heading","attrs":{"textAlign":null,"level":1},"content":[{"type":"text","text":"Untitled"}]},{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","marks":[{"type":"bold"}],"text":"Welcome"}]}]}`,
    ],
    ["an emptied page", "", doc(p())],
    [
      "all marks on one text node, in the stored order",
      `<p><mark data-color="#ff0"><u><s><em><strong><span style="color: red; font-family: serif"><a href="https://a.example">x</a></span></strong></em></s></u></mark></p>`,
      doc(
        `{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","marks":[${LINK},{"type":"textStyle","attrs":{"color":"red","fontFamily":"serif"}},{"type":"bold"},{"type":"italic"},{"type":"strike"},{"type":"underline"},{"type":"highlight","attrs":{"color":"#ff0"}}],"text":"x"}]}`,
      ),
    ],
    [
      "inline code alone, neighbours with equal marks merged",
      "<p><code>c</code><strong>a</strong><strong>b</strong></p>",
      doc(
        `{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","marks":[{"type":"code"}],"text":"c"},{"type":"text","marks":[{"type":"bold"}],"text":"ab"}]}`,
      ),
    ],
    [
      "heading alignment and level, text outside ASCII written as is",
      `<h3 style="text-align: center">Grüße “x” 😀</h3><p style="text-align: justify">a\\b"c</p>`,
      doc(
        `{"type":"heading","attrs":{"textAlign":"center","level":3},"content":[{"type":"text","text":"Grüße “x” 😀"}]}`,
        `{"type":"paragraph","attrs":{"textAlign":"justify"},"content":[{"type":"text","text":"a\\\\b\\"c"}]}`,
      ),
    ],
    [
      "lists, a nested task item, a trailing paragraph after a final list",
      `<ul><li><p>b</p></li></ul><ol start="3" type="a"><li><p>o</p></li></ol><ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>t</p><ul data-type="taskList"><li data-type="taskItem" data-checked="false"><p>u</p></li></ul></li></ul>`,
      doc(
        `{"type":"bulletList","content":[{"type":"listItem","content":[${p("b")}]}]}`,
        `{"type":"orderedList","attrs":{"start":3,"type":"a"},"content":[{"type":"listItem","content":[${p("o")}]}]}`,
        `{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[${p("t")},{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":false},"content":[${p("u")}]}]}]}]}`,
        p(),
      ),
    ],
    [
      "a table with header, spanning cell and stored column widths",
      `<table><tr><th colwidth="120">h</th><td colspan="2">c</td></tr></table><p>after</p>`,
      doc(
        `{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableHeader","attrs":{"colspan":1,"rowspan":1,"colwidth":[120]},"content":[${p("h")}]},{"type":"tableCell","attrs":{"colspan":2,"rowspan":1,"colwidth":null},"content":[${p("c")}]}]}]}`,
        p("after"),
      ),
    ],
    [
      "code blocks with and without language, rule, quote",
      `<pre><code class="language-js">let x = 1\n</code></pre><pre><code>plain</code></pre><hr><blockquote><p>q</p></blockquote>`,
      doc(
        `{"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"let x = 1\\n"}]}`,
        `{"type":"codeBlock","attrs":{"language":null},"content":[{"type":"text","text":"plain"}]}`,
        `{"type":"horizontalRule"}`,
        `{"type":"blockquote","content":[${p("q")}]}`,
        p(),
      ),
    ],
    [
      "inline image with a data address, line break keeping marks",
      `<p>a<img src="data:image/png;base64,AAAA" alt="pic"><strong>b<br>c</strong></p>`,
      doc(
        `{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","text":"a"},{"type":"image","attrs":{"src":"data:image/png;base64,AAAA","alt":"pic","title":null,"width":null,"height":null}},{"type":"text","marks":[{"type":"bold"}],"text":"b"},{"type":"hardBreak","marks":[{"type":"bold"}]},{"type":"text","marks":[{"type":"bold"}],"text":"c"}]}`,
      ),
    ],
    [
      "toggle blocks: closed with its summary as first paragraph, open with the default summary",
      `<details><summary>Sum</summary><div class="toggle-content"><p>in</p></div></details><details open><p>b</p></details>`,
      doc(
        `{"type":"toggleBlock","attrs":{"open":false,"summary":"Sum"},"content":[${p("Sum")},${p("in")}]}`,
        `{"type":"toggleBlock","attrs":{"open":true,"summary":"Toggle"},"content":[${p("b")}]}`,
        p(),
      ),
    ],
  ];

  it.each(cases)("%s", (_name, html, stored) => {
    editor = makePageEditor(html);
    // A transaction lets the trailing-paragraph rule act, as the first edit would.
    editor.commands.setTextSelection(1);
    expect(serializeDocument(editor)).toBe(stored);
    // Reading the stored text back gives the same document and the same text.
    const reopened = makePageEditor(readable(stored));
    expect(serializeDocument(reopened)).toBe(stored);
    reopened.destroy();
  });

  it("stores a link made by the link command with all four attributes, and the plain highlight", () => {
    editor = makePageEditor("<p>word</p>");
    editor.chain().selectAll().setLink({ href: "https://a.example" }).toggleHighlight().run();
    expect(serializeDocument(editor)).toBe(
      doc(
        `{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","marks":[${LINK},{"type":"highlight","attrs":{"color":null}}],"text":"word"}]}`,
      ),
    );
  });

  it("stores the emptied page as one empty paragraph", () => {
    editor = makePageEditor("<h1>Title</h1><p>body</p>");
    editor.chain().selectAll().deleteSelection().run();
    expect(serializeDocument(editor)).toBe(doc(p()));
  });
});

describe("loading stored content", () => {
  const EMPTY = doc(p());

  it("reads empty text as the empty document", () => {
    editor = makePageEditor(readable(""));
    expect(serializeDocument(editor)).toBe(EMPTY);
  });

  const deep = (depth: number) =>
    doc(`{"type":"blockquote","content":[`.repeat(depth) + p("x") + "]}".repeat(depth));

  it.each([
    ["plain words, not JSON", "just some words"],
    ["JSON null", "null"],
    ["a number", "42"],
    ["true", "true"],
    ["an array", "[]"],
    ["an unknown node type", `{"type":"doc","content":[{"type":"mermaid"}]}`],
    [
      "an unknown mark type",
      doc(`{"type":"paragraph","content":[{"type":"text","marks":[{"type":"blink"}],"text":"x"}]}`),
    ],
    ["a node without type", `{"content":[]}`],
    ["a top node that is not doc", p("x")],
    ["children the schema forbids", `{"type":"doc","content":[{"type":"text","text":"loose"}]}`],
    ["nesting deeper than the engine's stack", deep(200_000)],
  ])("%s is unreadable, with a console warning", (_name, content) => {
    const reading = readStoredContent(content, pageSchema());
    expect(reading).toEqual({ unreadable: expect.any(String) });
    expect(warn).toHaveBeenCalled();
  });

  it("reads a JSON string as HTML", () => {
    editor = makePageEditor(readable(JSON.stringify("<h2>Hi</h2><p>there</p>")));
    expect(serializeDocument(editor)).toBe(
      doc(
        `{"type":"heading","attrs":{"textAlign":null,"level":2},"content":[{"type":"text","text":"Hi"}]}`,
        p("there"),
      ),
    );
  });

  it("fills in attribute defaults missing from a stored document", () => {
    const value = {
      type: "doc",
      content: [{ type: "paragraph", content: [{ type: "text", text: "x" }] }],
    };
    const reading = documentFromValue(value, pageSchema());
    editor = makePageEditor("document" in reading ? reading.document : undefined);
    expect(serializeDocument(editor)).toBe(doc(p("x")));
  });

  it("keeps a final table until the first transaction appends the paragraph", () => {
    const table = `{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":null},"content":[${p("c")}]}]}]}`;
    editor = makePageEditor(readable(doc(table)));
    expect(serializeDocument(editor)).toBe(doc(table));
    editor.commands.setTextSelection(3);
    expect(serializeDocument(editor)).toBe(doc(table, p()));
  });
});

describe("pasted HTML", () => {
  it("carries no script, event handler or failing link address into the document or the page", () => {
    const ran = vi.fn();
    (window as unknown as { __ran: () => void }).__ran = ran;
    editor = makePageEditor("<p></p>");
    editor.view.pasteHTML(
      `<p>a<script>window.__ran()</script><img src="x" onerror="window.__ran()">` +
        `<a href="javascript:window.__ran()" onclick="window.__ran()">bad</a>` +
        `<span onmouseover="window.__ran()" style="color: red">s</span></p>` +
        `<iframe src="javascript:window.__ran()"></iframe><details ontoggle="window.__ran()"><p>t</p></details>`,
      pasteEvent(),
    );
    const stored = serializeDocument(editor);
    expect(stored).not.toMatch(/script|onerror|onclick|onmouseover|ontoggle|javascript|iframe/i);
    // The image with a relative address is left out, so the link's text joins the "a" before.
    expect(stored).toContain(`"text":"abad"`);
    const html = editor.view.dom.innerHTML;
    expect(html).not.toMatch(/<script|onerror|onclick|onmouseover|ontoggle|javascript:|<iframe/i);
    expect(ran).not.toHaveBeenCalled();
  });
});
