// The editor's toolbar, slash-command menu and table controls in a real browser against the
// real commands and note store: every toolbar control applied to real text, the slash menu
// used by keyboard for each kind of block and for the Date submenu, rows, columns and the
// table inserted and deleted through the table controls, each checked in the stored page, and
// the stored document shown again after a reload.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { JSONContent } from "@tiptap/core";
import type { Page } from "../src/store/types";
import { openApp, type AppSession } from "./harness";

let app: AppSession;
let pageId = "";

const editorArea = () => app.page.locator(".editor-content .ProseMirror");

async function storedDoc(): Promise<JSONContent | null> {
  const pages = await app.call<Page[]>("get_pages");
  const content = pages.find((page) => page.id === pageId)?.content;
  return content ? (JSON.parse(content) as JSONContent) : null;
}

/** Waits until the stored document satisfies `holds`, and returns it. */
async function stored(holds: (doc: JSONContent) => boolean): Promise<JSONContent> {
  let last: JSONContent | null = null;
  await expect
    .poll(
      async () => {
        last = await storedDoc();
        return last !== null && holds(last);
      },
      { timeout: 5_000 },
    )
    .toBe(true);
  return last!;
}

/**
 * Replaces the whole document and, optionally, selects text positions `from`..`to`. Setting up
 * goes through the editor instance on its element; what is under test is then used by mouse
 * and keyboard. Returns once the editor holds the keyboard focus, which the focus command
 * hands over only at the next frame: a key typed before that would land on the page's body.
 */
async function reset(html: string, from?: number, to?: number) {
  await app.page.evaluate(
    ([content, start, end]) => {
      type Editor = {
        commands: {
          setContent: (c: string, o: { emitUpdate: boolean }) => void;
          setTextSelection: (s: number | { from: number; to: number }) => void;
          focus: (p?: string) => void;
        };
      };
      const element = document.querySelector(".editor-content .ProseMirror") as unknown as {
        editor: Editor;
      };
      element.editor.commands.setContent(content as string, { emitUpdate: true });
      if (typeof start === "number") {
        element.editor.commands.setTextSelection({ from: start, to: (end as number) ?? start });
        element.editor.commands.focus();
      } else {
        element.editor.commands.focus("end");
      }
    },
    [html, from, to] as const,
  );
  await app.page.waitForFunction(() => document.activeElement?.classList.contains("ProseMirror"));
}

const blocks = (doc: JSONContent) => doc.content ?? [];
const first = (doc: JSONContent) => blocks(doc)[0] ?? {};
const allNodes = (node: JSONContent): JSONContent[] => [
  node,
  ...(node.content ?? []).flatMap(allNodes),
];
const textNodes = (doc: JSONContent) => allNodes(doc).filter((n) => n.type === "text");
const marksOf = (doc: JSONContent, text: string) =>
  textNodes(doc).find((n) => n.text === text)?.marks ?? [];

beforeAll(async () => {
  app = await openApp();
  const page = await app.call<Page>("create_page", { title: "Toolbar" });
  pageId = page.id;
  await app.call("set_setting", { key: "last_selected_page", value: pageId });
  await app.reload();
  await editorArea().waitFor();
});

afterAll(async () => {
  await app?.close();
});

describe("toolbar", () => {
  // "alpha" is positions 1..6 of the document `<p>alpha beta</p>`.
  test.each<[title: string, holds: (doc: JSONContent) => boolean]>([
    ["Bold (Ctrl+B)", (d) => marksOf(d, "alpha").some((m) => m.type === "bold")],
    ["Italic (Ctrl+I)", (d) => marksOf(d, "alpha").some((m) => m.type === "italic")],
    ["Strikethrough", (d) => marksOf(d, "alpha").some((m) => m.type === "strike")],
    ["Underline (Ctrl+U)", (d) => marksOf(d, "alpha").some((m) => m.type === "underline")],
    ["Align Left", (d) => first(d).attrs?.textAlign === "left"],
    ["Align Center", (d) => first(d).attrs?.textAlign === "center"],
    ["Align Right", (d) => first(d).attrs?.textAlign === "right"],
    ["Heading 1", (d) => first(d).type === "heading" && first(d).attrs?.level === 1],
    ["Heading 2", (d) => first(d).type === "heading" && first(d).attrs?.level === 2],
    ["Heading 3", (d) => first(d).type === "heading" && first(d).attrs?.level === 3],
    ["Bullet List", (d) => first(d).type === "bulletList"],
    ["Numbered List", (d) => first(d).type === "orderedList"],
    ["Checklist", (d) => first(d).type === "taskList"],
    ["Quote", (d) => first(d).type === "blockquote"],
    ["Divider", (d) => allNodes(d).some((n) => n.type === "horizontalRule")],
    ["Code Block", (d) => first(d).type === "codeBlock"],
  ])("%s", async (title, holds) => {
    await reset("<p>alpha beta</p>", 1, 6);
    await app.page.getByTitle(title, { exact: true }).click();
    await stored(holds);
  });

  test("Table inserts three rows of three cells under a header row", async () => {
    await reset("<p></p>");
    await app.page.getByTitle("Table", { exact: true }).click();
    const doc = await stored((d) => allNodes(d).some((n) => n.type === "table"));
    const table = allNodes(doc).find((n) => n.type === "table")!;
    expect(table.content?.map((row) => row.content?.map((cell) => cell.type))).toEqual([
      ["tableHeader", "tableHeader", "tableHeader"],
      ["tableCell", "tableCell", "tableCell"],
      ["tableCell", "tableCell", "tableCell"],
    ]);
  });

  test("Bold on an empty selection shows active at once, and the next text is bold", async () => {
    await reset("<p>alpha </p>");
    const bold = app.page.getByTitle("Bold (Ctrl+B)");
    await bold.click();
    await expect.poll(() => bold.getAttribute("class")).toContain("is-active");
    await app.page.keyboard.type("strong");
    await stored((d) => marksOf(d, "strong").some((m) => m.type === "bold"));
  });

  test("font, text colour and highlight menus set and remove their styles", async () => {
    const { page } = app;
    await reset("<p>alpha beta</p>", 1, 6);
    await page.locator(".toolbar-dropdown > button", { hasText: "Font" }).click();
    await page.locator(".dropdown-menu button", { hasText: "Georgia" }).click();
    await stored((d) =>
      marksOf(d, "alpha").some((m) => m.type === "textStyle" && m.attrs?.fontFamily === "Georgia"),
    );

    await page.getByTitle("Text Color").click();
    await page.getByTitle("#d9453f").click();
    await page.getByTitle("Highlight Color").click();
    await page.getByTitle("#ffd966").click();
    await stored((d) => {
      const marks = marksOf(d, "alpha");
      return (
        marks.some((m) => m.type === "textStyle" && m.attrs?.color === "#d9453f") &&
        marks.some((m) => m.type === "highlight" && m.attrs?.color === "#ffd966")
      );
    });

    await page.locator(".toolbar-dropdown > button", { hasText: "Font" }).click();
    await page.locator(".dropdown-menu button", { hasText: "Default" }).click();
    await page.getByTitle("Highlight Color").click();
    await page.getByTitle("None").click();
    const doc = await stored((d) => {
      const marks = marksOf(d, "alpha");
      return (
        !marks.some((m) => m.type === "highlight") &&
        marks.some((m) => m.type === "textStyle" && m.attrs?.fontFamily === null)
      );
    });
    expect(JSON.stringify(doc)).not.toContain("transparent");
    await expect.poll(() => page.locator(".dropdown-menu").count()).toBe(0);
  });

  test("Date inserts today's date in the chosen form", async () => {
    const { page } = app;
    await reset("<p>on</p>");
    await page.keyboard.type(" ");
    await page.getByTitle("Date", { exact: true }).click();
    const buttons = page.locator(".date-format-button");
    await expect.poll(() => buttons.count()).toBe(5);
    const label = await buttons.nth(3).textContent();
    await buttons.nth(3).click();
    await stored((d) => textNodes(d).some((n) => n.text === `on ${label}`));
    expect(label).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
  });

  test("Link sets a link on the selection through the dialog, and shows it again", async () => {
    const { page } = app;
    await reset("<p>alpha beta</p>", 1, 6);
    await page.getByTitle("Link", { exact: true }).click();
    await page.locator(".modal-input").fill("https://example.com/a");
    await page.locator(".modal-input").press("Enter");
    const doc = await stored((d) => marksOf(d, "alpha").some((m) => m.type === "link"));
    expect(marksOf(doc, "alpha").find((m) => m.type === "link")?.attrs).toEqual({
      href: "https://example.com/a",
      target: "_blank",
      rel: "noopener noreferrer nofollow",
      class: "editor-link",
    });

    await page.evaluate(() => {
      const element = document.querySelector(".editor-content .ProseMirror") as unknown as {
        editor: { commands: { setTextSelection: (p: number) => void } };
      };
      element.editor.commands.setTextSelection(3);
    });
    await page.getByTitle("Link", { exact: true }).click();
    await expect
      .poll(() => page.locator(".modal-input").inputValue())
      .toBe("https://example.com/a");
    await page.locator(".modal-input").press("Escape");
  });

  test("Image inserts an image with the entered address", async () => {
    const { page } = app;
    await reset("<p>alpha</p>");
    await page.getByTitle("Image", { exact: true }).click();
    await page.locator(".modal-input").fill("https://example.com/cat.png");
    await page.locator(".modal-input").press("Enter");
    await stored((d) =>
      allNodes(d).some((n) => n.type === "image" && n.attrs?.src === "https://example.com/cat.png"),
    );
  });
});

describe("slash menu", () => {
  test.each<[query: string, downs: number, holds: (doc: JSONContent) => boolean]>([
    ["h", 0, (d) => first(d).type === "heading" && first(d).attrs?.level === 1],
    ["h", 1, (d) => first(d).type === "heading" && first(d).attrs?.level === 2],
    ["heading", 2, (d) => first(d).type === "heading" && first(d).attrs?.level === 3],
    ["bu", 0, (d) => first(d).type === "bulletList"],
    ["n", 0, (d) => first(d).type === "orderedList"],
    ["ch", 0, (d) => first(d).type === "taskList"],
    ["q", 0, (d) => first(d).type === "blockquote"],
    ["di", 0, (d) => allNodes(d).some((n) => n.type === "horizontalRule")],
    ["co", 0, (d) => first(d).type === "codeBlock"],
    ["t", 0, (d) => first(d).type === "table"],
  ])("/%s with %i × ArrowDown, then Enter", async (query, downs, holds) => {
    const { page } = app;
    await reset("<p></p>");
    await page.keyboard.type(`/${query}`);
    await page.locator(".slash-commands-menu").waitFor();
    for (let i = 0; i < downs; i += 1) await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    const doc = await stored(holds);
    expect(JSON.stringify(doc)).not.toContain(`/${query}`);
    await expect.poll(() => page.locator(".slash-commands-menu").count()).toBe(0);
  });

  test("the Date submenu inserts the chosen form in place of the trigger text", async () => {
    const { page } = app;
    await reset("<p>due</p>");
    await page.keyboard.type(" /da");
    await page.locator(".slash-command-item", { hasText: "Date" }).waitFor();
    await page.keyboard.press("Enter");
    await page.locator(".slash-command-submenu-header").waitFor();
    await expect.poll(() => page.locator(".slash-command-item").count()).toBe(5);

    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".slash-command-submenu-header").count()).toBe(0);
    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowDown");
    const label = await page
      .locator(".slash-command-item.is-selected .slash-command-title")
      .textContent();
    await page.keyboard.press("Enter");
    const doc = await stored((d) => textNodes(d).some((n) => n.text === `due ${label}`));
    expect(label).toMatch(/^\d{1,2} [A-Z][a-z]+ \d{4}$/);
    expect(JSON.stringify(doc)).not.toContain("/da");
  });

  test("/xyz shows No results; Escape hides the menu and Enter then starts a new line", async () => {
    const { page } = app;
    await reset("<p></p>");
    await page.keyboard.type("/xyz");
    await page.locator(".slash-command-empty", { hasText: "No results" }).waitFor();
    await page.keyboard.press("Enter");
    await stored((d) => blocks(d).length === 1 && textNodes(d)[0]?.text === "/xyz");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".slash-commands-menu").isVisible()).toBe(false);
    await page.keyboard.press("Enter");
    await stored((d) => blocks(d).length === 2);
  });

  test("Image and Link replace the trigger text with what the dialog is given", async () => {
    const { page } = app;
    await reset("<p></p>");
    await page.keyboard.type("/i");
    await page.locator(".slash-command-item", { hasText: "Image" }).waitFor();
    await page.keyboard.press("Enter");
    await page.locator(".modal-input").fill("https://example.com/dog.png");
    await page.locator(".modal-input").press("Enter");
    const withImage = await stored((d) =>
      allNodes(d).some((n) => n.type === "image" && n.attrs?.src === "https://example.com/dog.png"),
    );
    expect(JSON.stringify(withImage)).not.toContain("/i");

    await reset("<p></p>");
    await page.keyboard.type("/li");
    await page.locator(".slash-command-item", { hasText: "Link" }).waitFor();
    await page.keyboard.press("Enter");
    await page.locator(".modal-input").fill("https://example.com/b");
    await page.locator(".modal-input").press("Enter");
    const withLink = await stored((d) =>
      marksOf(d, "https://example.com/b").some(
        (m) => m.type === "link" && m.attrs?.href === "https://example.com/b",
      ),
    );
    expect(JSON.stringify(withLink)).not.toContain("/li");
  });

  test("keys typed straight after confirming the dialog go into the editor, on a slow CPU", async () => {
    const { page } = app;
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 6 });
    try {
      await reset("<p></p>");
      await page.keyboard.type("/li");
      await page.locator(".slash-command-item", { hasText: "Link" }).waitFor();
      await page.keyboard.press("Enter");
      await page.locator(".modal-input").fill("https://example.com/c");
      // Where the next key would go, noted as soon as the page has handled the Enter, before
      // any frame can pass.
      type Noted = { focusAfterEnter?: string };
      await page.evaluate(() => {
        const noted = window as unknown as Noted;
        const note = () => (noted.focusAfterEnter = document.activeElement?.className ?? "");
        window.addEventListener("keydown", note, { once: true });
      });
      await page.locator(".modal-input").press("Enter");
      await page.keyboard.type(" ok");
      const focused = await page.evaluate(() => (window as unknown as Noted).focusAfterEnter);
      expect(focused).toContain("ProseMirror");
      await stored(
        (d) =>
          textNodes(d)
            .map((n) => n.text)
            .join("") === "https://example.com/c ok",
      );
    } finally {
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
      await cdp.detach();
    }
  });
});

describe("table controls", () => {
  const rowShapes = (doc: JSONContent) => {
    const table = allNodes(doc).find((n) => n.type === "table");
    return table
      ? (table.content ?? []).map((row) => (row.content ?? []).map((c) => c.type))
      : null;
  };
  const H = "tableHeader";
  const C = "tableCell";

  async function menuEntry(entry: string, submenu?: string) {
    const { page } = app;
    await page.getByTitle("Table controls menu").click();
    if (submenu)
      await page.locator(".table-controls-menu .menu-item", { hasText: submenu }).hover();
    await page.locator(".menu-item", { hasText: entry }).first().click();
  }

  test("rows, columns and the table are inserted and deleted, and survive a reload", async () => {
    const { page } = app;
    await reset("<p></p>");
    await page.getByTitle("Table", { exact: true }).click();
    await stored((d) => rowShapes(d)?.length === 3);

    // The cursor is in the first header cell: no row may go above it.
    await page.getByTitle("Table controls menu").click();
    await page.locator(".table-controls-menu .menu-item", { hasText: "Insert Row" }).hover();
    const above = page.locator(".table-controls-submenu .menu-item", { hasText: "Insert Above" });
    await expect.poll(() => above.getAttribute("class")).toContain("disabled");
    await page.getByTitle("Table controls menu").click();

    await page.locator(".editor-content td").first().click();
    await menuEntry("Insert Below", "Insert Row");
    await stored((d) => rowShapes(d)?.length === 4);
    await menuEntry("Insert Above", "Insert Row");
    await stored((d) => rowShapes(d)?.length === 5);

    await menuEntry("Insert Right", "Insert Column");
    await stored((d) => rowShapes(d)?.[0]?.length === 4);
    await menuEntry("Insert Left", "Insert Column");
    await stored((d) => rowShapes(d)?.[0]?.length === 5);

    await menuEntry("Delete Column");
    await menuEntry("Delete Row");
    const doc = await stored((d) => rowShapes(d)?.length === 4 && rowShapes(d)?.[0]?.length === 4);
    expect(rowShapes(doc)).toEqual([
      [H, H, H, H],
      [C, C, C, C],
      [C, C, C, C],
      [C, C, C, C],
    ]);

    await app.reload();
    await editorArea().waitFor();
    await expect.poll(() => page.locator(".editor-content tr").count()).toBe(4);
    await expect.poll(() => page.locator(".editor-content th").count()).toBe(4);

    await page.locator(".editor-content td").first().click();
    await menuEntry("Delete Table");
    await stored((d) => rowShapes(d) === null);
    await expect.poll(() => page.locator(".table-controls-container").count()).toBe(0);
  });

  test("the control sits at the top right of the cell holding the cursor, also when scrolled", async () => {
    const { page } = app;
    const filler = Array.from({ length: 40 }, (_, i) => `<p>line ${i}</p>`).join("");
    await reset(
      `<p>top</p><table><tr><th><p>h</p></th><th><p>h</p></th></tr><tr><td><p>a</p></td><td><p>b</p></td></tr></table>${filler}`,
    );
    const cell = page.locator(".editor-content td").nth(1);
    await cell.click();
    const button = page.getByTitle("Table controls menu");
    await button.waitFor();
    const expectAtCorner = async () => {
      const [cellBox, buttonBox] = [await cell.boundingBox(), await button.boundingBox()];
      expect(buttonBox!.y).toBeCloseTo(cellBox!.y + 2, 0);
      expect(buttonBox!.x).toBeCloseTo(cellBox!.x + cellBox!.width - 28, 0);
    };
    await expectAtCorner();

    const before = (await cell.boundingBox())!.y;
    await page.locator(".editor-container").evaluate((element) => {
      element.scrollTop = 60;
    });
    const after = (await cell.boundingBox())!.y;
    expect(before - after).toBeCloseTo(60, 0);
    await expect
      .poll(async () => Math.round((await button.boundingBox())!.y))
      .toBe(Math.round(after + 2));
    await expectAtCorner();
  });
});

test("no errors reached the console", () => {
  // The sample image addresses do not resolve here; the web view's load failures are expected.
  const errors = app.consoleErrors.filter((line) => !line.startsWith("Failed to load resource"));
  expect(errors).toEqual([]);
});
