// The page at the window's edges, in a real browser against the real commands: at the window's
// smallest size (800 by 600) and at its usual one (1200 by 800), every toolbar control can be
// brought into view and clicked, and every menu (the toolbar's, the table controls' from the
// last column and near the bottom, the slash menu near the bottom and the right edge) lies
// wholly inside the window.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Locator } from "playwright-core";
import type { Page } from "../src/store/types";
import { openApp, type AppSession } from "./harness";

let app: AppSession;

const editorArea = () => app.page.locator(".editor-content .ProseMirror");

/** Replaces the document and puts the caret at the end of it, with the editor focused. */
async function reset(html: string) {
  await app.page.evaluate((content) => {
    const element = document.querySelector(".editor-content .ProseMirror") as unknown as {
      editor: {
        commands: { setContent: (c: string, o: unknown) => void; focus: (p: string) => void };
      };
    };
    element.editor.commands.setContent(content, { emitUpdate: true });
    element.editor.commands.focus("end");
  }, html);
  await app.page.waitForFunction(() => document.activeElement?.classList.contains("ProseMirror"));
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const boxOf = (locator: Locator): Promise<Box> =>
  locator.evaluate((element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  });

/** Fails unless `box` lies wholly inside the window. */
async function expectInWindow(box: Box, what: string) {
  const view = app.page.viewportSize()!;
  const inside =
    box.left >= 0 && box.top >= 0 && box.right <= view.width && box.bottom <= view.height;
  expect(inside, `${what} at ${JSON.stringify(box)} in ${view.width}x${view.height}`).toBe(true);
}

beforeAll(async () => {
  app = await openApp();
  const page = await app.call<Page>("create_page", { title: "Edges" });
  await app.call("set_setting", { key: "last_selected_page", value: page.id });
  await app.reload();
  await editorArea().waitFor();
});

afterAll(async () => {
  await app?.close();
});

const SIZES = [
  { width: 800, height: 600 },
  { width: 1200, height: 800 },
] as const;

describe.each(SIZES)("at $width x $height", (size) => {
  beforeAll(async () => {
    await app.page.setViewportSize(size);
  });

  test("every toolbar control can be scrolled to and clicked, and its menu lies inside", async () => {
    const { page } = app;
    await reset("<p>alpha</p>");
    const toolbar = page.locator(".editor-toolbar");
    const controls = toolbar.locator(":scope > .toolbar-button, :scope > .toolbar-dropdown");
    const count = await controls.count();
    expect(count).toBe(23);
    for (let index = 0; index < count; index++) {
      const control = controls.nth(index);
      const button = control.locator("xpath=self::button | ./button").first();
      const name = (await button.getAttribute("title")) ?? (await button.textContent());
      // Brought into view the way a user would: by scrolling the toolbar itself.
      await toolbar.evaluate(
        (bar, at) => {
          const target = bar.children[at] as HTMLElement;
          const barBox = bar.getBoundingClientRect();
          const box = target.getBoundingClientRect();
          bar.scrollLeft += box.left - barBox.left - (bar.clientWidth - box.width) / 2;
        },
        await control.evaluate((el) => [...el.parentElement!.children].indexOf(el)),
      );
      const box = await boxOf(button);
      await expectInWindow(box, `${name}`);
      const main = await boxOf(page.locator(".main-content"));
      expect(box.left >= main.left && box.right <= main.right, `${name} in the main area`).toBe(
        true,
      );
      const x = (box.left + box.right) / 2;
      const y = (box.top + box.bottom) / 2;
      const hit = await page.evaluate(
        ([px, py]) => document.elementFromPoint(px!, py!)?.closest("button")?.outerHTML ?? "",
        [x, y],
      );
      expect(hit, `${name} under the pointer`).toBe(await button.evaluate((b) => b.outerHTML));
      if ((await control.getAttribute("class")) !== "toolbar-dropdown") continue;
      await page.mouse.click(x, y);
      const menu = control.locator(".dropdown-menu, .date-dropdown-menu");
      await menu.waitFor();
      await expectInWindow(await boxOf(menu), `the ${name} menu`);
      await page.mouse.click(x, y);
      await menu.waitFor({ state: "detached" });
    }
  });

  test("a toolbar wider than the editor starts at its first control; one that fits is centred", async () => {
    const { page } = app;
    const toolbar = page.locator(".editor-toolbar");
    await toolbar.evaluate((bar) => (bar.scrollLeft = 0));
    const fits = await toolbar.evaluate((bar) => bar.scrollWidth <= bar.clientWidth);
    const firstBox = await boxOf(toolbar.locator(".toolbar-dropdown").first());
    const lastBox = await boxOf(toolbar.locator(":scope > *").last());
    const barBox = await boxOf(toolbar);
    if (fits) {
      expect(Math.abs(firstBox.left - barBox.left - (barBox.right - lastBox.right))).toBeLessThan(
        2,
      );
    } else {
      expect(firstBox.left).toBeCloseTo(barBox.left + 8, 0);
    }
    if (size.width === 800) expect(fits).toBe(false);
  });

  test("the table controls' menu and submenus stay inside, from the last column and near the bottom", async () => {
    const { page } = app;
    const filler = Array.from({ length: 60 }, (_, i) => `<p>line ${i}</p>`).join("");
    const row = (cell: string) => `<tr>${[1, 2, 3, 4].map(() => cell).join("")}</tr>`;
    await reset(
      `<table>${row("<th><p>h</p></th>")}${row("<td><p>c</p></td>")}</table>${filler}` +
        `<table>${row("<th><p>h</p></th>")}${row("<td><p>c</p></td>")}</table><p>end</p>`,
    );
    const cases = [
      {
        what: "last column, top",
        cell: page.locator(".editor-content table").first().locator("td").last(),
      },
      {
        what: "last column, bottom",
        cell: page.locator(".editor-content table").last().locator("td").last(),
      },
      {
        what: "first column, bottom",
        cell: page.locator(".editor-content table").last().locator("td").first(),
      },
    ];
    for (const { what, cell } of cases) {
      // The bottom table just above the editor's lower edge.
      await page.locator(".editor-container").evaluate((container, top) => {
        container.scrollTop = top ? 0 : container.scrollHeight;
      }, what.endsWith("top"));
      await cell.click();
      const button = page.getByTitle("Table controls menu");
      await button.click();
      const menu = page.locator(".table-controls-menu");
      await menu.waitFor();
      await expectInWindow(await boxOf(menu), `the menu (${what})`);
      for (const entry of ["Insert Column", "Insert Row"]) {
        await menu.locator(".menu-item", { hasText: entry }).hover();
        const submenu = page.locator(".table-controls-submenu");
        await submenu.waitFor();
        await expectInWindow(await boxOf(submenu), `the ${entry} submenu (${what})`);
      }
      // Every entry can be reached by the pointer: the last one is on top where it stands.
      const last = menu.locator(".menu-item", { hasText: "Delete Table" });
      const lastBox = await boxOf(last);
      const hit = await page.evaluate(
        ([x, y]) => document.elementFromPoint(x!, y!)?.textContent ?? "",
        [(lastBox.left + lastBox.right) / 2, (lastBox.top + lastBox.bottom) / 2],
      );
      expect(hit).toBe("Delete Table");
      await button.click();
      await menu.waitFor({ state: "detached" });
    }
  });

  test("the slash menu stays inside near the bottom and the right edge", async () => {
    const { page } = app;
    const filler = Array.from({ length: 60 }, (_, i) => `<p>line ${i}</p>`).join("");
    const long = "word ".repeat(400);
    for (const [what, html] of [
      ["near the bottom", `${filler}<p>last </p>`],
      ["halfway down, with no room for it above or below", filler],
      ["near the right edge", `<p>${long}</p>`],
    ] as const) {
      await reset(html);
      if (what === "near the right edge") {
        // The caret near the right end of the first line, a word or so from the column's edge.
        const line = page.locator(".editor-content p").first();
        const width = (await line.boundingBox())!.width;
        await line.click({ position: { x: width - 40, y: 8 } });
      } else if (what.startsWith("halfway")) {
        const half = page.viewportSize()!.height / 2;
        await page.mouse.click((await boxOf(editorArea())).left + 20, half);
        await page.keyboard.press("End");
      }
      await page.keyboard.type(" /");
      const menu = page.locator(".slash-commands-menu");
      await menu.locator(".slash-command-item").first().waitFor();
      // Placed once the list has its entries; wait for the pop-up to settle where it goes.
      await expect
        .poll(async () => {
          const box = await boxOf(menu);
          const view = page.viewportSize()!;
          return (
            box.top >= 0 && box.left >= 0 && box.bottom <= view.height && box.right <= view.width
          );
        })
        .toBe(true);
      await expectInWindow(await boxOf(menu), `the slash menu (${what})`);
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "hidden" });
    }
  });
});

test("no errors reached the console", () => {
  expect(app.consoleErrors).toEqual([]);
});
