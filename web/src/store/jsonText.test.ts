// The `update_page` arguments are written by hand from kept pieces; they must be the very bytes
// `JSON.stringify` gives for the same record, whatever the texts hold.
import { afterEach, expect, it } from "vitest";
import type { Editor } from "@tiptap/core";
import { serializeDocument } from "../editor/document";
import { makePageEditor, typeText } from "../../tests/editorTesting";
import { jsonString, objectJson, rememberJsonString } from "./jsonText";

const TEXTS: [string, string][] = [
  ["plain", "hello"],
  ["empty", ""],
  ["quotes and backslashes", 'say "hi" \\ \\" \\\\'],
  ["control characters", "a\nb\tc\rd\u0000e\u0001f\u001f\u007f\b\f"],
  ["line and paragraph separators", "x\u2028y\u2029z"],
  ["non-ASCII and a surrogate pair", "naïve — 日本語 😀 \u{1F600}"],
  ["lone surrogates", "\ud800 high, low \udc00, reversed \udc00\ud800, end \ud83d"],
  ["JSON-looking text", '{"type":"doc","content":[]}'],
];

it.each(TEXTS)("writes a record like JSON.stringify: %s", (_label, text) => {
  const record = {
    id: text,
    title: text,
    content: text,
    workspaceId: null,
    parentPageId: undefined,
    position: 3,
  };
  const entries = Object.entries(record);
  expect(objectJson(entries)).toBe(JSON.stringify(record));
  // Registered pieces are joined only for exactly the registered text.
  rememberJsonString(text, () => [JSON.stringify(text).slice(1, -1)]);
  expect(objectJson(entries)).toBe(JSON.stringify(record));
  expect(jsonString(`${text}!`)).toBe(JSON.stringify(`${text}!`));
});

it("writes a long text sent again, and another of the same length, as JSON.stringify does", () => {
  const long = 'a"b\n'.repeat(2000);
  const other = 'a"c\n'.repeat(2000);
  for (const text of [long, long, other, long, `${long}`]) {
    expect(objectJson([["content", text]])).toBe(JSON.stringify({ content: text }));
  }
});

it("leaves out undefined and non-JSON values as JSON.stringify does", () => {
  const record = { a: undefined, b: () => 1, c: Number.NaN, d: null, e: "" };
  expect(objectJson(Object.entries(record))).toBe(JSON.stringify(record));
});

let editor: Editor;
afterEach(() => editor?.destroy());

it("writes the editor's document as the JSON string of its stored text, before and after edits", () => {
  const html =
    TEXTS.map(([, text]) => `<p>${text.replace(/[<&]/g, "")}</p>`).join("") +
    `<pre><code>const s = "\\n";\t// 😀 \ud800</code></pre><h2>"title"</h2>`;
  editor = makePageEditor(html);
  const check = () => {
    const text = serializeDocument(editor);
    expect(jsonString(text)).toBe(JSON.stringify(text));
  };
  check();
  editor.commands.setTextSelection(3);
  typeText(editor, '"\\\ud83d');
  check();
  editor.commands.setContent("");
  check();
});
