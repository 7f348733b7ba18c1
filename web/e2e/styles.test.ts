// The style sheet's rules that a browser must be asked about: which theme values apply with
// and without the shell's class, the settings dialog's separators and hidden parts, the dimmed
// disabled buttons, one-line cut-offs, and the table cells' column-resize marks.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { openApp, type AppSession } from "./harness";

let app: AppSession;

const style = (selector: string, property: string, pseudo?: string) =>
  app.page.evaluate(
    ([sel, prop, pse]) => {
      const element = document.querySelector(sel);
      if (!element) throw new Error(`no element ${sel}`);
      return getComputedStyle(element, pse || undefined).getPropertyValue(prop);
    },
    [selector, property, pseudo ?? ""] as const,
  );

beforeAll(async () => {
  app = await openApp();
  await app.page.waitForSelector(".empty-state");
  // A fixed theme, so the shell stops following the preference and leaves the class to us.
  await app.page.click(".sidebar-settings-btn");
  await app.page.click(".theme-btn:text-is('Light')");
  await app.page.keyboard.press("Escape");
});
afterAll(async () => {
  await app?.close();
});

describe("theme values", () => {
  test.each([
    ["", "dark", "rgb(26, 26, 26)"],
    ["", "light", "rgb(255, 255, 255)"],
    ["light-mode", "dark", "rgb(255, 255, 255)"],
    ["dark-mode", "light", "rgb(26, 26, 26)"],
  ] as const)("class %j under a %s preference gives a body of %s", async (cls, scheme, colour) => {
    await app.page.emulateMedia({ colorScheme: scheme });
    await app.page.evaluate((c) => {
      // The shell sets the class again only when the theme changes.
      document.documentElement.className = c;
    }, cls);
    expect(await style("body", "background-color")).toBe(colour);
    expect(await style("body", "font-size")).toBe("14px");
  });
});

test("settings dialog: separators, hidden parts and the disabled backup button", async () => {
  await app.page.evaluate(() => (document.documentElement.className = "light-mode"));
  await app.page.click(".sidebar-settings-btn");
  await app.page.waitForSelector(".settings-modal");
  const borders = await app.page.$$eval(".settings-section", (sections) =>
    sections.map((s) => getComputedStyle(s).borderBottomWidth),
  );
  expect(borders).toEqual(["1px", "1px", "0px"]);
  const dividers = await app.page.$$eval(".settings-section-divider", (els) =>
    els.map((e) => getComputedStyle(e).display),
  );
  expect(dividers).toEqual(["none", "none"]);
  expect(await style(".backup-controls > label", "display")).toBe("none");
  expect(await style(".backup-btn", "opacity")).toBe("0.5");
  expect(await style(".backup-btn", "cursor")).toBe("not-allowed");
  expect(await style(".path-display", "word-break")).toBe("break-all");
  await app.page.keyboard.press("Escape");
});

test("long titles in search results are cut on one line", async () => {
  await app.call("create_page", { title: `Long ${"word ".repeat(60)}end` });
  await app.page.keyboard.press("Control+k");
  await app.page.locator(".search-input").pressSequentially("Long");
  await app.page.waitForSelector(".search-result-title");
  const title = await app.page.$eval(".search-result-title", (el) => ({
    overflow: getComputedStyle(el).textOverflow,
    wraps: getComputedStyle(el).whiteSpace,
    cut: el.scrollWidth > el.clientWidth,
  }));
  expect(title).toEqual({ overflow: "ellipsis", wraps: "nowrap", cut: true });
  await app.page.keyboard.press("Escape");
});

test("every table cell but the last of its row carries the column-resize mark", async () => {
  await app.page.evaluate(() => {
    const host = document.createElement("div");
    host.className = "editor-content";
    host.id = "style-probe";
    host.innerHTML =
      "<table><tbody><tr><th>a</th><th>b</th></tr><tr><td>c</td><td>d</td></tr></tbody></table>";
    document.body.appendChild(host);
  });
  const marks = await app.page.$$eval("#style-probe th, #style-probe td", (cells) =>
    cells.map((cell) => {
      const mark = getComputedStyle(cell, "::after");
      return mark.content === "none" ? "none" : `${mark.width} ${mark.cursor} ${mark.right}`;
    }),
  );
  expect(marks).toEqual(["6px col-resize -3px", "none", "6px col-resize -3px", "none"]);
  expect(await style("#style-probe table", "table-layout")).toBe("fixed");
  expect(await style("#style-probe th", "font-weight")).toBe("600");
});
