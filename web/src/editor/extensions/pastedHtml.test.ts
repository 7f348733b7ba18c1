import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Editor } from "@tiptap/core";
import { serializeDocument } from "../document";
import { doc, makePageEditor, paragraph as p, pasteEvent } from "../../../tests/editorTesting";

let editor: Editor;
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => editor?.destroy());

const image = (src: string, extra = `"alt":null,"title":null,"width":null,"height":null`) =>
  `{"type":"image","attrs":{"src":${JSON.stringify(src)},${extra}}}`;
const text = (t: string, marks?: string) =>
  `{"type":"text",${marks ? `"marks":[${marks}],` : ""}"text":${JSON.stringify(t)}}`;
const inline = (...nodes: string[]) =>
  `{"type":"paragraph","attrs":{"textAlign":null},"content":[${nodes.join(",")}]}`;

// A form's fields are properties of the form in a browser: a field named "nodeName" hides the
// form's node name. The test DOM lacks these named properties; this stands them in for `names`.
function emulateFormFieldProperties(names: string[]): () => void {
  const form = HTMLFormElement.prototype;
  for (const name of names) {
    let owner: object | null = Object.getPrototypeOf(form) as object;
    while (owner && !Object.getOwnPropertyDescriptor(owner, name)) {
      owner = Object.getPrototypeOf(owner) as object | null;
    }
    const inherited = Object.getOwnPropertyDescriptor(owner!, name)!;
    Object.defineProperty(form, name, {
      configurable: true,
      get(this: HTMLFormElement) {
        const field = Element.prototype.querySelector.call(this, `[name="${name}"]`);
        return field ?? (inherited.get ? inherited.get.call(this) : inherited.value);
      },
    });
  }
  return () => names.forEach((name) => delete (form as unknown as Record<string, unknown>)[name]);
}

const WORD_PROCESSOR =
  `<html xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:w="urn:schemas-microsoft-com:office:word">` +
  `<head><meta charset="utf-8"><style>p.MsoNormal{margin:0cm;font-family:Calibri}</style></head>` +
  `<body lang=EN-GB><!--StartFragment--><p class=MsoNormal><b>Bold</b> and <i>italic</i> with ` +
  `<a name="_Toc1">a bookmark</a></p><p class=MsoNormal style='text-align:center'>Centred</p>` +
  `<ol start=3 type=a><li>one</li></ol><table><tr><td>c1</td></tr></table><!--EndFragment--></body></html>`;
const cell = (t: string) =>
  `{"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":null},"content":[${p(t)}]}`;

const WEB_PAGE =
  `<meta charset='utf-8'><h2 style="font-size: 1.5em;">Title</h2><p>See ` +
  `<a href="https://example.com/x">a link</a>, <img src="https://example.com/pic.png" alt="pic" width="20">` +
  ` and <code>code</code>.</p><form action="/search"><input name="q"><button>Go</button></form>` +
  `<blockquote><p>quoted</p></blockquote>`;
const LINK = `{"type":"link","attrs":{"href":"https://example.com/x","target":"_blank","rel":"noopener noreferrer nofollow","class":"editor-link"}}`;

describe("pasted HTML", () => {
  // Each case: the pasted HTML and the stored document text after pasting it into a new page.
  it.each<[string, string, string]>([
    ["script address", `<p>a<img src="javascript:alert(2)">b</p>`, doc(p("ab"))],
    ["mixed case, leading space", `<p>a<img src=" JaVaScRiPt:alert(2)">b</p>`, doc(p("ab"))],
    ["tab inside, as an entity", `<p>a<img src="java&#x09;script:alert(2)">b</p>`, doc(p("ab"))],
    ["leading control character", `<p>a<img src="&#1;javascript:alert(2)">b</p>`, doc(p("ab"))],
    ["new line inside", `<p>a<img src="jav&#10;ascript:alert(2)">b</p>`, doc(p("ab"))],
    ["vbscript", `<p>a<img src="vbscript:msgbox(2)">b</p>`, doc(p("ab"))],
    [
      "HTML data address",
      `<p>a<img src="data:text/html,<script>alert(2)</script>">b</p>`,
      doc(p("ab")),
    ],
    [
      "HTML data address in base64",
      `<p>a<img src="data:text/html;base64,PHNjcmlwdD5hbGVydCgyKTwvc2NyaXB0Pg==">b</p>`,
      doc(p("ab")),
    ],
    ["an image tag read as img", `<p>a<image src="javascript:alert(2)">b</p>`, doc(p("ab"))],
    ["embed", `<p>a<embed src="javascript:alert(2)">b</p>`, doc(p("ab"))],
    [
      "svg image",
      `<p>a<svg><image href="javascript:alert(2)"/><image xlink:href="javascript:alert(2)"/></svg>b</p>`,
      doc(p("ab")),
    ],
    ["relative address", `<p>a<img src="pic.png">b</p>`, doc(p("ab"))],
    [
      "web and image data addresses are kept",
      `<p>a<img src="https://a.example/p.png"><img src=" HTTP://A.EXAMPLE/P.PNG">` +
        `<img src="data:image/png;base64,AA"><img src="DATA:IMAGE/GIF,x">b</p>`,
      doc(
        inline(
          text("a"),
          image("https://a.example/p.png"),
          image(" HTTP://A.EXAMPLE/P.PNG"),
          image("data:image/png;base64,AA"),
          image("DATA:IMAGE/GIF,x"),
          text("b"),
        ),
      ),
    ],
    [
      "a form whose fields are named like DOM properties",
      `<form><input name=nodeName><input name=childNodes><p>Form text</p><form><p>inner</p></form></form>` +
        `<p>after</p>`,
      doc(p("Form text"), p("inner"), p("after")),
    ],
    [
      "a word processor's document",
      WORD_PROCESSOR,
      doc(
        inline(
          text("Bold", `{"type":"bold"}`),
          text(" and "),
          text("italic", `{"type":"italic"}`),
          text(" with a bookmark"),
        ),
        `{"type":"paragraph","attrs":{"textAlign":"center"},"content":[${text("Centred")}]}`,
        `{"type":"orderedList","attrs":{"start":3,"type":"a"},"content":[{"type":"listItem","content":[${p("one")}]}]}`,
        `{"type":"table","content":[{"type":"tableRow","content":[${cell("c1")}]}]}`,
        p(),
      ),
    ],
    [
      "a web page with a search form",
      WEB_PAGE,
      doc(
        `{"type":"heading","attrs":{"textAlign":null,"level":2},"content":[${text("Title")}]}`,
        inline(
          text("See "),
          text("a link", LINK),
          text(", "),
          image("https://example.com/pic.png", `"alt":"pic","title":null,"width":20,"height":null`),
          text(" and "),
          text("code", `{"type":"code"}`),
          text("."),
        ),
        p("Go"),
        `{"type":"blockquote","content":[${p("quoted")}]}`,
        p(),
      ),
    ],
  ])("%s", (_name, html, stored) => {
    const restore = emulateFormFieldProperties(["nodeName", "childNodes"]);
    try {
      editor = makePageEditor("<p></p>");
      editor.view.pasteHTML(html, pasteEvent());
    } finally {
      restore();
    }
    expect(serializeDocument(editor)).toBe(stored);
  });
});
