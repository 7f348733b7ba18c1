// Every dialog and pop-up in a real browser against the real commands: type, open it, close it
// each way it closes, type again; every character must be stored where it was typed (the body,
// the title, a to-do's entry), because closing gives the focus back to where it was.
import type { JSONContent } from "@tiptap/core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page, Todo } from "../src/store/types";
import { openApp, type AppSession } from "./harness";

let app: AppSession;
let notes: Page;

const q = (selector: string) => app.page.locator(selector);
const textOf = (node: JSONContent): string =>
  (node.text ?? "") + (node.content ?? []).map(textOf).join("");
async function stored(): Promise<{ title: string; body: string }> {
  const page = (await app.call<Page[]>("get_pages")).find((p) => p.id === notes.id)!;
  return { title: page.title, body: page.content ? textOf(JSON.parse(page.content)) : "" };
}

beforeAll(async () => {
  app = await openApp();
  notes = await app.call<Page>("create_page", { title: "Notes" });
  await app.call<Page>("create_page", { title: "Other" });
  await app.call("set_setting", { key: "last_selected_page", value: notes.id });
  await app.reload();
  await q(".editor-content .ProseMirror").click();
});
afterAll(async () => {
  await app?.close();
});

const press = (keys: string) => () => app.page.keyboard.press(keys);
const click = (selector: string) => () => q(selector).click();
/** A click on the dimmed background, beside the dialog. */
const clickBeside = () => app.page.mouse.click(6, 6);
const deleteOther = async () => {
  const row = q(".tree-node-content").filter({ hasText: "Other" });
  await row.hover();
  await row.locator(".tree-action-btn.delete").click();
};
const toolbar = (title: string) => click(`.editor-toolbar button[title="${title}"]`);
const fontMenu = click('.editor-toolbar .toolbar-dropdown > button:text-is("Font")');

type Step = () => Promise<unknown>;
// What opens each dialog or pop-up, what shows while it is open, and each way it closes.
const CASES: [name: string, open: Step, shown: string, close: Step][] = [
  ["search, Escape", press("Control+k"), ".search-modal", press("Escape")],
  ["search, Ctrl+K again", press("Control+k"), ".search-modal", press("Control+k")],
  ["search, its button", press("Control+k"), ".search-modal", click(".search-close-btn")],
  ["search, a click beside it", press("Control+k"), ".search-modal", clickBeside],
  ["search from the sidebar", click(".sidebar-search-btn"), ".search-modal", press("Escape")],
  ["settings, Escape", click(".sidebar-settings-btn"), ".settings-modal", press("Escape")],
  [
    "settings, its button",
    click(".sidebar-settings-btn"),
    ".settings-modal",
    click(".settings-close-btn"),
  ],
  ["settings, a click beside it", click(".sidebar-settings-btn"), ".settings-modal", clickBeside],
  ["delete question, Cancel", deleteOther, ".confirm-dialog", click(".confirm-btn.cancel")],
  ["delete question, a click beside it", deleteOther, ".confirm-dialog", clickBeside],
  ["link prompt, Escape", toolbar("Link"), ".modal-dialog", press("Escape")],
  ["link prompt, Cancel", toolbar("Link"), ".modal-dialog", click(".modal-btn.cancel")],
  ["link prompt, its close button", toolbar("Link"), ".modal-dialog", click(".modal-close")],
  ["link prompt, a click beside it", toolbar("Link"), ".modal-dialog", clickBeside],
  ["image prompt, Escape", toolbar("Image"), ".modal-dialog", press("Escape")],
  ["image prompt, Cancel", toolbar("Image"), ".modal-dialog", click(".modal-btn.cancel")],
  ["font menu, its button", fontMenu, ".dropdown-menu", fontMenu],
  ["colour menu, its button", toolbar("Text Color"), ".color-grid", toolbar("Text Color")],
  [
    "highlight menu, its button",
    toolbar("Highlight Color"),
    ".color-grid",
    toolbar("Highlight Color"),
  ],
  ["date menu, its button", toolbar("Date"), ".date-dropdown-menu", toolbar("Date")],
];

/** Letters of their own for each case, so that a loss names the case. */
const letters = (index: number, part: number) =>
  String.fromCharCode(97 + (index % 26)).repeat(2) + String(index) + "ABCDEFGH"[part];

describe("typing in the body goes on after", () => {
  test.each(CASES.map((c, index) => [...c, index] as const))(
    "%s",
    async (_name, open, shown, close, index) => {
      const before = letters(index, 0);
      const after = letters(index, 1);
      // Each case starts from what is stored, so that one loss does not fail the cases after.
      const expected = (await stored()).body + before + after;
      await app.page.keyboard.type(before);
      await open();
      await q(shown).first().waitFor();
      await close();
      await q(shown).first().waitFor({ state: "detached" });
      await app.page.keyboard.type(after);
      await expect.poll(async () => (await stored()).body, { timeout: 10_000 }).toBe(expected);
    },
  );

  test("the slash menu, closed by Escape, by a click beside it, and its link prompt cancelled", async () => {
    const { keyboard } = app.page;
    const expected = (await stored()).body + " /one /two /lithree";
    await keyboard.type(" /");
    await q(".slash-commands-menu").waitFor();
    await keyboard.press("Escape");
    await q(".slash-commands-menu").waitFor({ state: "hidden" });
    await keyboard.type("one /");
    await q(".slash-commands-menu").waitFor();
    await q(".editor-topbar").click({ position: { x: 200, y: 10 } });
    await q(".slash-commands-menu").waitFor({ state: "hidden" });
    await keyboard.type("two /li");
    await q(".slash-command-item").filter({ hasText: "Link" }).waitFor();
    await keyboard.press("Enter");
    await q(".modal-dialog").waitFor();
    await keyboard.press("Escape");
    await q(".modal-dialog").waitFor({ state: "detached" });
    await keyboard.type("three");
    await expect.poll(async () => (await stored()).body, { timeout: 10_000 }).toBe(expected);
  });
});

test("typing in the title goes on after search and settings close", async () => {
  const title = q(".editor-title");
  await title.click();
  await app.page.keyboard.press("End");
  await app.page.keyboard.type(" one");
  await app.page.keyboard.press("Control+k");
  await q(".search-modal").waitFor();
  await app.page.keyboard.press("Escape");
  await app.page.keyboard.type(" two");
  await q(".sidebar-settings-btn").click();
  await q(".settings-modal").waitFor();
  await clickBeside();
  await app.page.keyboard.type(" three");
  await expect
    .poll(async () => (await stored()).title, { timeout: 10_000 })
    .toBe("Notes one two three");
});

test("typing in the to-do entry goes on after search closes", async () => {
  await q(".sidebar-menu-btn").click();
  await q(".todo-new-input").click();
  await app.page.keyboard.type("Buy");
  await app.page.keyboard.press("Control+k");
  await q(".search-modal").waitFor();
  await app.page.keyboard.press("Control+k");
  await app.page.keyboard.type(" milk");
  await app.page.keyboard.press("Enter");
  await expect
    .poll(async () => (await app.call<Todo[]>("get_todos")).map((todo) => todo.title))
    .toEqual(["Buy milk"]);
});
