// The page editor's document in a real browser against the real commands and note store: a
// page typed with keys and typed shortcuts only (headings, lists, a task item, a code block,
// links, an image, a toggle block and a table), stored as the editor's exact document text and
// shown again unchanged after a reload; and stored pages that opening leaves unwritten (one
// ending in a table until it is touched, one with much highlighted code).
import { describe, expect, test } from "vitest";
import type { JSONContent } from "@tiptap/core";
import type { Page } from "../src/store/types";
import { pageSettled } from "./harness";
import {
  app,
  editorArea,
  editorText,
  keyboard,
  nodes,
  openNewPage,
  paragraphText,
  settled,
  storedPage,
  useEditorApp,
} from "./editorSession";

useEditorApp();

describe("page editor", () => {
  test("a page typed by keys round-trips exactly through the store and a reload", async () => {
    const id = await openNewPage("Typed");
    await editorArea().click();
    const kb = keyboard();
    const enter = () => kb.press("Enter");

    await kb.type("# Heading one");
    await enter();
    await kb.type("## Second level");
    await enter();
    await kb.type("- bullet a");
    await enter();
    await kb.type("bullet b");
    await enter();
    await enter();
    await kb.type("3. third");
    await enter();
    await enter();
    await kb.type("[ ] a task");
    await enter();
    await enter();
    await kb.type("```js ");
    await kb.type("let x = 1;");
    await enter();
    await enter();
    await enter();
    await kb.type("See https://example.com and **strong** text ");
    await kb.press("Control+b");
    await kb.type("bold key");
    await kb.press("Control+b");
    await kb.press("Control+u");
    await kb.type(" under");
    await kb.press("Control+u");
    await enter();
    await kb.type(
      "![dot](data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7)",
    );
    await enter();
    await kb.type("folded");
    await kb.press("Control+Shift+t");
    await kb.press("ArrowDown");
    // The slash menu's Link asks for the address through the page editor's URL dialog.
    await kb.type("Go /link");
    await enter();
    const dialog = app.page.locator(".modal-input");
    await expect
      .poll(() => app.page.evaluate(() => document.activeElement?.className))
      .toBe("modal-input");
    await dialog.pressSequentially("https://quillmarsh.example/doc");
    await dialog.press("Enter");
    await expect.poll(() => dialog.count()).toBe(0);
    await enter();
    await kb.type("/table");
    await enter();
    await kb.type("Name");
    await kb.press("Tab");
    await kb.type("Kind");

    const stored = await settled(id);
    const doc = JSON.parse(stored) as JSONContent;
    const blocks = doc.content ?? [];
    expect(blocks.map((block) => block.type)).toEqual([
      "heading",
      "heading",
      "bulletList",
      "orderedList",
      "taskList",
      "codeBlock",
      "paragraph",
      "paragraph",
      "toggleBlock",
      "paragraph",
      "table",
      "paragraph",
    ]);
    expect(blocks.slice(0, 2).map((b) => b.attrs)).toEqual([
      { textAlign: null, level: 1 },
      { textAlign: null, level: 2 },
    ]);
    expect(blocks[3]!.attrs).toEqual({ start: 3, type: null });
    expect(blocks[4]!.content![0]).toMatchObject({ type: "taskItem", attrs: { checked: false } });
    expect(blocks[5]).toEqual({
      type: "codeBlock",
      attrs: { language: "js" },
      content: [{ type: "text", text: "let x = 1;" }],
    });
    expect(blocks[6]!.content).toEqual([
      { type: "text", text: "See " },
      {
        type: "text",
        marks: [
          {
            type: "link",
            attrs: {
              href: "https://example.com",
              target: "_blank",
              rel: "noopener noreferrer nofollow",
              class: "editor-link",
            },
          },
        ],
        text: "https://example.com",
      },
      { type: "text", text: " and " },
      { type: "text", marks: [{ type: "bold" }], text: "strong" },
      { type: "text", text: " text " },
      { type: "text", marks: [{ type: "bold" }], text: "bold key" },
      { type: "text", marks: [{ type: "underline" }], text: " under" },
    ]);
    expect(blocks[7]!.content).toEqual([
      {
        type: "image",
        attrs: {
          src: "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7",
          alt: "dot",
          title: null,
          width: null,
          height: null,
        },
      },
    ]);
    expect(blocks[8]).toMatchObject({ attrs: { open: true, summary: "Toggle" } });
    expect(blocks[9]!.content).toEqual([
      { type: "text", text: "Go " },
      {
        type: "text",
        marks: [
          {
            type: "link",
            attrs: {
              href: "https://quillmarsh.example/doc",
              target: "_blank",
              rel: "noopener noreferrer nofollow",
              class: "editor-link",
            },
          },
        ],
        text: "https://quillmarsh.example/doc",
      },
    ]);
    const table = blocks[10]!;
    expect(table.content).toHaveLength(3);
    expect(table.content![0]!.content!.map((cell) => cell.type)).toEqual([
      "tableHeader",
      "tableHeader",
      "tableHeader",
    ]);
    expect(
      nodes(table)
        .filter((n) => n.type === "text")
        .map((n) => n.text),
    ).toEqual(["Name", "Kind"]);
    await app.screenshot("editor-typed-page");

    // A reload shows the same document, and opening it writes nothing.
    const before = await storedPage(id);
    await app.reload();
    await editorArea().waitFor();
    expect(await editorText()).toBe(stored);
    await pageSettled(app.page);
    expect(await storedPage(id)).toEqual(before);
    expect(
      await app.page.locator(".editor-content pre code.language-js .hljs-keyword").count(),
    ).toBeGreaterThan(0);
    expect(await app.page.locator(".editor-content details[open] > summary").textContent()).toBe(
      "Toggle",
    );
  });

  test("a stored page ending in a table is saved with its trailing paragraph only once touched", async () => {
    const id = await openNewPage("Table last");
    const cell = `{"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":null},"content":[{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","text":"c"}]}]}`;
    const table = `{"type":"table","content":[{"type":"tableRow","content":[${cell}]}]}`;
    const content = `{"type":"doc","content":[${table}]}`;
    await app.call("update_page", { id, title: "Table last", content, position: 0 });
    const seeded = await storedPage(id);
    await app.reload();
    await editorArea().waitFor();
    await pageSettled(app.page);
    expect(await storedPage(id)).toEqual(seeded);
    await app.page.locator(".editor-content td").click();
    await expect
      .poll(async () => (await storedPage(id)).content)
      .toBe(`{"type":"doc","content":[${table},{"type":"paragraph","attrs":{"textAlign":null}}]}`);
  });

  test("opening a page with much code that ends in a code block highlights it and writes nothing", async () => {
    const id = await openNewPage("Much code");
    // Well over the code that is highlighted as the editor is made: this page is highlighted
    // just after its first frame.
    const block = `{"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"const value = ${"1".repeat(200)};"}]}`;
    const content = `{"type":"doc","content":[${paragraphText("intro")},${Array(120).fill(block).join(",")}]}`;
    await app.call("update_page", { id, title: "Much code", content, position: 0 });
    const stored = JSON.stringify(await storedPage(id));
    await app.reload();
    await editorArea().waitFor();
    await expect
      .poll(() => app.page.locator(".editor-content pre code .hljs-keyword").count())
      .toBe(120);
    // A save started by the highlighting would be answered before this call, made after it.
    const seen = await app.page.evaluate(async () => {
      const pages = await window.__QUILLMARSH_TRANSPORT__!.invoke("get_pages", "{}");
      const dom = document.querySelector(".editor-content .ProseMirror") as unknown as {
        editor: { can(): { undo(): boolean } };
      };
      return {
        pages,
        saves: performance
          .getEntriesByType("resource")
          .filter((entry) => entry.name.includes("/invoke/update_page")).length,
        undoable: dom.editor.can().undo(),
      };
    });
    expect(seen.saves).toBe(0);
    expect(seen.undoable).toBe(false);
    const row = (seen.pages as Page[]).find((page) => page.id === id);
    expect(JSON.stringify(row)).toBe(stored);
    expect(row!.content).toBe(content);
  });
});
