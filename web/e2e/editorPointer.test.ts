// The mouse in the page editor in a real browser against the real commands and note store: a
// click below the page's last block, a click on a link, and the page's own cell resizing.
import { describe, expect, test } from "vitest";
import type { JSONContent } from "@tiptap/core";
import { pageSettled } from "./harness";
import {
  app,
  editorArea,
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
