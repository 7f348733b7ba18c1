// The page editor in a real browser against the real commands and note store: a page typed
// with keys and typed shortcuts only (headings, lists, a task item, a code block, links, an
// image, a toggle block and a table), stored as the editor's exact document text and shown
// again unchanged after a reload; pasted HTML that tries to run script; link clicks; the
// title field; and the page's own cell resizing.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { JSONContent } from "@tiptap/core";
import type { Page } from "../src/store/types";
import { openApp, pageSettled, type AppSession } from "./harness";

let app: AppSession;

const editorArea = () => app.page.locator(".editor-content .ProseMirror");
const keyboard = () => app.page.keyboard;

async function storedPage(id: string): Promise<Page> {
  const pages = await app.call<Page[]>("get_pages");
  const page = pages.find((candidate) => candidate.id === id);
  if (!page) throw new Error(`page ${id} is not stored`);
  return page;
}

/** The open editor's document as the page would store it. */
function editorText(): Promise<string> {
  return app.page.evaluate(() => {
    const dom = document.querySelector(".editor-content .ProseMirror") as unknown as {
      editor: { getJSON(): unknown };
    };
    return JSON.stringify(dom.editor.getJSON());
  });
}

/** Creates a page, makes it the selected one and opens the page afresh on it. */
async function openNewPage(title: string): Promise<string> {
  const page = await app.call<Page>("create_page", { title });
  await app.call("set_setting", { key: "last_selected_page", value: page.id });
  await app.call("set_setting", { key: "last_view", value: "editor" });
  await app.reload();
  await editorArea().waitFor();
  return page.id;
}

/** Waits until the stored content equals the editor's own document text, and returns it. */
async function settled(id: string): Promise<string> {
  let text = "";
  let content: string | null = null;
  await expect
    .poll(
      async () => {
        text = await editorText();
        content = (await storedPage(id)).content;
        return content === text;
      },
      { timeout: 5_000 },
    )
    .toBe(true)
    .catch((error: unknown) => {
      throw new Error(`stored content ${content} never became the editor's ${text}`, {
        cause: error,
      });
    });
  return text;
}

const paragraphText = (text: string) =>
  `{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","text":${JSON.stringify(text)}}]}`;

const nodes = (node: JSONContent): JSONContent[] => [node, ...(node.content ?? []).flatMap(nodes)];

beforeAll(async () => {
  app = await openApp();
});

afterAll(async () => {
  await app?.close();
});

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

  const cellText = (text: string) =>
    `{"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":null},"content":[${paragraphText(text)}]}`;
  const closing = {
    table: `{"type":"table","content":[{"type":"tableRow","content":[${cellText("c")}]}]}`,
    "code block": `{"type":"codeBlock","attrs":{"language":null},"content":[{"type":"text","text":"x = 1"}]}`,
  };
  // Inside the editable element (its least height leaves room under a short page), and in the
  // page around the editor further down.
  const below = {
    "the editor's own area": async () => {
      const blocks = app.page.locator(".editor-content .ProseMirror > *");
      return { y: (await blocks.last().boundingBox())!, gap: 20 };
    },
    "the page below the editor": async () => ({ y: (await editorArea().boundingBox())!, gap: 40 }),
  };
  for (const [ending, block] of Object.entries(closing)) {
    for (const [where, reference] of Object.entries(below)) {
      test(`a click in ${where} below a closing ${ending} puts the caret after it`, async () => {
        const id = await openNewPage(`${ending} last`);
        const content = `{"type":"doc","content":[${paragraphText("intro")},${block}]}`;
        await app.call("update_page", { id, title: `${ending} last`, content, position: 0 });
        await app.reload();
        await editorArea().waitFor();
        const { y: box, gap } = await reference();
        const point = { x: box.x + box.width / 2, y: box.y + box.height + gap };
        const pressed = await app.page.evaluate(({ x, y }) => {
          const target = document.elementFromPoint(x, y)!;
          return {
            editor: target.matches(".ProseMirror"),
            inPage: target.closest(".editor-container") !== null,
          };
        }, point);
        expect(pressed).toEqual({
          editor: where === "the editor's own area",
          inPage: true,
        });
        await app.page.mouse.click(point.x, point.y);
        await keyboard().type("after");
        await expect
          .poll(async () => (await storedPage(id)).content)
          .toBe(
            `{"type":"doc","content":[${paragraphText("intro")},${block},${paragraphText("after")}]}`,
          );
      });
    }
  }

  test("a click below a closing paragraph puts the caret at its end", async () => {
    const id = await openNewPage("Paragraph last");
    const content = `{"type":"doc","content":[${paragraphText("intro")}]}`;
    await app.call("update_page", { id, title: "Paragraph last", content, position: 0 });
    await app.reload();
    await editorArea().waitFor();
    const box = (await editorArea().boundingBox())!;
    await app.page.mouse.click(box.x + box.width / 2, box.y + box.height - 10);
    await keyboard().type(" more");
    await expect
      .poll(async () => (await storedPage(id)).content)
      .toBe(`{"type":"doc","content":[${paragraphText("intro more")}]}`);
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

  test("pasted HTML runs no script and keeps no handler or failing address", async () => {
    const id = await openNewPage("Pasted");
    await editorArea().click();
    await app.page.evaluate(() => {
      (window as unknown as { __ran: string[] }).__ran = [];
      const html =
        `<p>before<script>window.__ran.push("script")</script>` +
        `<img src="does-not-exist.png" onerror="window.__ran.push('onerror')">` +
        `<img src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7" onload="window.__ran.push('onload')">` +
        `<a href="javascript:window.__ran.push('href')" onclick="window.__ran.push('onclick')">bad link</a>` +
        `<span onmouseover="window.__ran.push('hover')">after</span></p>` +
        `<svg><script>window.__ran.push("svg")</script></svg>` +
        `<iframe srcdoc="<script>parent.__ran.push('iframe')</script>"></iframe>`;
      const data = new DataTransfer();
      data.setData("text/html", html);
      data.setData("text/plain", "before after");
      const target = document.querySelector(".editor-content .ProseMirror")!;
      target.dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
      );
    });
    const stored = await settled(id);
    await app.page.getByText("after").hover();
    // A handler left on an image would have run once the image has loaded or failed.
    await app.page.waitForFunction(() => [...document.images].every((image) => image.complete));
    await pageSettled(app.page);
    expect(await app.page.evaluate(() => (window as unknown as { __ran: string[] }).__ran)).toEqual(
      [],
    );
    expect(stored).not.toMatch(/script|onerror|onload|onclick|onmouseover|javascript|iframe|svg/i);
    expect(stored).toContain("bad link");
    const html = await editorArea().innerHTML();
    expect(html).not.toMatch(/<script|onerror|onload=|onclick|onmouseover|javascript:|<iframe/i);
    expect(await app.page.locator(".editor-content a").count()).toBe(0);
    // The page's content-security policy refuses the pasted inline handlers as the browser
    // parses the clipboard's HTML, and says so; nothing else may be logged.
    const blocked =
      /^Executing inline event handler violates the following Content Security Policy/;
    expect(
      app.consoleErrors.filter((line) => !line.includes("does-not-exist") && !blocked.test(line)),
    ).toEqual([]);
  });

  test("pasted script image addresses are left out, and a form with fields named like DOM properties pastes its text", async () => {
    const id = await openNewPage("Hostile paste");
    const errorsBefore = app.consoleErrors.length;
    await editorArea().click();
    await app.page.evaluate(() => {
      const gif = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
      const html =
        `<p>one<img src="javascript:alert(1)"><img src=" JaVaScRiPt:alert(2)">` +
        `<img src="java&#x09;script:alert(3)"><embed src="javascript:alert(4)">` +
        `<svg><image href="javascript:alert(5)"></image></svg><img src="${gif}">two</p>` +
        `<form><input name="nodeName"><input name="childNodes"><p>form text</p></form>`;
      const data = new DataTransfer();
      data.setData("text/html", html);
      data.setData("text/plain", "one two form text");
      document
        .querySelector(".editor-content .ProseMirror")!
        .dispatchEvent(
          new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
        );
    });
    const stored = await settled(id);
    const dot = `{"type":"image","attrs":{"src":"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7","alt":null,"title":null,"width":null,"height":null}}`;
    const text = (t: string) => `{"type":"text","text":"${t}"}`;
    const paragraph = (...content: string[]) =>
      `{"type":"paragraph","attrs":{"textAlign":null},"content":[${content.join(",")}]}`;
    expect(stored).toBe(
      `{"type":"doc","content":[${[
        paragraph(text("one"), dot, text("two")),
        paragraph(text("form text")),
      ].join(",")}]}`,
    );
    await app.reload();
    await editorArea().waitFor();
    expect(await editorText()).toBe(stored);
    expect(await storedPage(id)).toMatchObject({ content: stored });
    expect(app.consoleErrors.slice(errorsBefore)).toEqual([]);
  });

  test("a primary click on a link opens it with target _blank; another button does not", async () => {
    await openNewPage("Links");
    await editorArea().click();
    await keyboard().type("visit https://example.org/path now");
    await app.page.evaluate(() => {
      const calls: unknown[][] = [];
      (window as unknown as { __opened: unknown[][] }).__opened = calls;
      window.open = ((...args: unknown[]) => {
        calls.push(args);
        return null;
      }) as typeof window.open;
    });
    const link = app.page.locator(".editor-content a.editor-link");
    await link.click({ button: "middle" });
    await link.click({ button: "right" });
    expect(
      await app.page.evaluate(() => (window as unknown as { __opened: unknown[][] }).__opened),
    ).toEqual([]);
    await link.click();
    expect(
      await app.page.evaluate(() => (window as unknown as { __opened: unknown[][] }).__opened),
    ).toEqual([["https://example.org/path", "_blank"]]);
  });

  test("the title saves per keystroke and Enter moves into the body", async () => {
    const id = await openNewPage("");
    const title = app.page.locator("input.editor-title");
    await title.click();
    await title.pressSequentially("Plan");
    await expect.poll(async () => (await storedPage(id)).title).toBe("Plan");
    await title.press("Enter");
    await keyboard().type("first");
    await expect
      .poll(async () => (await storedPage(id)).content)
      .toBe(
        `{"type":"doc","content":[{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","text":"first"}]}]}`,
      );
    expect(await title.inputValue()).toBe("Plan");
  });

  test("an input-method composition in the title saves once, when it ends", async () => {
    const id = await openNewPage("");
    const title = app.page.locator("input.editor-title");
    await title.click();
    await app.page.evaluate(() => {
      const titles: string[] = [];
      (window as unknown as { __titles: string[] }).__titles = titles;
      const transport = window.__QUILLMARSH_TRANSPORT__!;
      const invoke = transport.invoke.bind(transport);
      transport.invoke = (command: string, argsJson: string) => {
        if (command === "update_page")
          titles.push((JSON.parse(argsJson) as { title: string }).title);
        return invoke(command, argsJson);
      };
    });
    const cdp = await app.page.context().newCDPSession(app.page);
    await cdp.send("Input.imeSetComposition", { text: "n", selectionStart: 1, selectionEnd: 1 });
    await cdp.send("Input.imeSetComposition", { text: "に", selectionStart: 1, selectionEnd: 1 });
    await cdp.send("Input.imeSetComposition", { text: "日本", selectionStart: 2, selectionEnd: 2 });
    expect(await title.inputValue()).toBe("日本");
    expect(
      await app.page.evaluate(() => (window as unknown as { __titles: string[] }).__titles),
    ).toEqual([]);
    await cdp.send("Input.insertText", { text: "日本" });
    await expect.poll(async () => (await storedPage(id)).title).toBe("日本");
    await pageSettled(app.page);
    expect(
      await app.page.evaluate(() => (window as unknown as { __titles: string[] }).__titles),
    ).toEqual(["日本"]);
  });

  test("dragging near a cell's right edge resizes that cell only on screen", async () => {
    const id = await openNewPage("Cells");
    await editorArea().click();
    await keyboard().type("/table");
    await keyboard().press("Enter");
    const before = await settled(id);
    // The table's layout is fixed, so the first row's cells set the column widths on screen.
    const cell = app.page.locator(".editor-content th").first();
    const box = (await cell.boundingBox())!;
    const y = box.y + box.height / 2;
    await app.page.mouse.move(box.x + box.width - 7, y);
    await app.page.mouse.down();
    await app.page.mouse.move(box.x + box.width + 53, y, { steps: 4 });
    await app.page.mouse.up();
    const styled = await cell.evaluate((element) => (element as HTMLElement).style.width);
    expect(styled).toMatch(/px$/);
    expect(parseFloat(styled)).toBeCloseTo(box.width + 60, 1);
    expect((await cell.boundingBox())!.width).toBeGreaterThan(box.width + 50);
    await pageSettled(app.page);
    const after = await storedPage(id);
    expect(after.content).toBe(before);

    // Right at the border the table extension's own handle takes the drag and stores the width.
    const header = app.page.locator(".editor-content th").nth(1);
    const edge = (await header.boundingBox())!;
    const hy = edge.y + edge.height / 2;
    await app.page.mouse.move(edge.x + edge.width - 1, hy, { steps: 2 });
    await app.page.mouse.down();
    await app.page.mouse.move(edge.x + edge.width + 40, hy, { steps: 4 });
    await app.page.mouse.up();
    await expect
      .poll(async () => {
        const doc = JSON.parse((await storedPage(id)).content ?? "{}") as JSONContent;
        return nodes(doc)
          .filter((n) => n.type === "tableHeader")
          .map((n) => (n.attrs?.colwidth === null ? null : "stored"));
      })
      .toEqual([null, "stored", null]);
  });
});
