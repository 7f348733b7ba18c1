// What a screen reader is given: axe-core scans the page in its main states (welcome, a rename,
// a row's actions, the delete question, a page open in the editor, search with results, the
// settings dialog, the to-do view with its entry filled in, a to-do's title edit), each under
// the light and the dark theme, and finds no critical violation: no control without a name, no
// field without a label. A control that shows only an icon is then used by its name alone.
import axe from "axe-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page, Todo, Workspace } from "../src/store/types";
import {
  dateFromToday,
  emulateColorScheme,
  openApp,
  pageSettled,
  type AppSession,
} from "./harness";

let app: AppSession;

interface Finding {
  rule: string;
  impact: string | null;
  targets: string[];
}

/** Runs every axe rule over the whole document and returns its violations. */
async function scan(): Promise<Finding[]> {
  const { page } = app;
  // Evaluated through the browser's debugging protocol, which the page's script policy (only
  // its own files) does not govern; a script element would be refused.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axe.source);
  return page.evaluate(async () => {
    const engine = (window as unknown as { axe: typeof axe }).axe;
    const results = await engine.run(document, { resultTypes: ["violations"] });
    return results.violations.map((violation) => ({
      rule: violation.id,
      impact: violation.impact ?? null,
      targets: violation.nodes.map((node) => node.target.join(" ")),
    }));
  });
}

const waitFor = (selector: string) => app.page.locator(selector).first().waitFor();
const closeWithEscape = async (selector: string) => {
  await app.page.keyboard.press("Escape");
  await app.page.locator(selector).waitFor({ state: "detached" });
};

/** The states scanned, each entered from the one before. */
const states: { name: string; enter: () => Promise<void> }[] = [
  {
    name: "welcome",
    enter: async () => {
      await app.reload();
      await waitFor(".empty-state");
      await app.page
        .locator(".tree-node-content", { hasText: "Work" })
        .locator(".tree-expand-btn")
        .click();
      await waitFor(".tree-node-name:text-is('Plans')");
    },
  },
  {
    name: "rename",
    enter: async () => {
      await app.page.locator(".tree-node-name:text-is('Loose note')").dblclick();
      await waitFor(".tree-node-edit-input");
    },
  },
  {
    name: "a row's actions",
    enter: async () => {
      await closeWithEscape(".tree-node-edit-input");
      // The style sheet shows a row's buttons only under the pointer.
      await app.page.locator(".tree-node-content", { hasText: "Plans" }).hover();
      await waitFor(".tree-node-content:hover .tree-action-btn.delete");
    },
  },
  {
    name: "delete question",
    enter: async () => {
      await app.page
        .locator(".tree-node-content", { hasText: "Plans" })
        .locator(".tree-action-btn.delete")
        .click();
      await waitFor(".confirm-dialog");
    },
  },
  {
    name: "page open",
    enter: async () => {
      await app.page.locator(".confirm-btn.cancel").click();
      await app.page.locator(".tree-node-name:text-is('Plans')").click();
      await waitFor(".editor-content .ProseMirror");
      await app.page.locator(".editor-content .ProseMirror").click();
      await app.page.keyboard.type("Some words");
      await waitFor(".editor-content p:text-is('Some words')");
    },
  },
  {
    name: "search with results",
    enter: async () => {
      await app.page.locator(".sidebar-search-btn").click();
      await app.page.locator(".search-input").fill("Pla");
      await waitFor(".search-result-item");
    },
  },
  {
    name: "settings",
    enter: async () => {
      await closeWithEscape(".search-modal");
      await app.page.locator(".sidebar-settings-btn").click();
      await waitFor(".settings-modal");
    },
  },
  {
    name: "to-do view",
    enter: async () => {
      await closeWithEscape(".settings-modal");
      await app.page.locator(".sidebar-menu-btn").click();
      await waitFor(".todo-item");
      // The entry's chip and date bring their own remove and clear buttons.
      await app.page.locator(".todo-tag-input").fill("chip");
      await app.page.locator(".todo-tag-input").press("Enter");
      await app.page
        .locator("#new-todo-date")
        .fill(await dateFromToday(app.page, 2), { force: true });
      await waitFor(".todo-date-clear");
      await app.page.locator(".todo-item", { hasText: "Water plants" }).hover();
    },
  },
  {
    name: "title edit",
    enter: async () => {
      await app.page.locator(".todo-item-title:text-is('Call back')").dblclick();
      await waitFor(".todo-edit-input");
    },
  },
];

beforeAll(async () => {
  app = await openApp();
  const work = await app.call<Workspace>("create_workspace", { name: "Work" });
  await app.call<Page>("create_page", { title: "Plans", workspaceId: work.id });
  await app.call("create_page", { title: "Loose note" });
  await app.call("create_todo", {
    title: "Water plants",
    dueDate: await dateFromToday(app.page, -1),
    tags: ["home", "garden"],
  });
  await app.call("create_todo", { title: "Call back", dueDate: null, tags: [] });
});
afterAll(async () => {
  await app?.close();
});

test("no state, in either theme, has a critical accessibility violation", async () => {
  const critical: string[] = [];
  for (const state of states) {
    await state.enter();
    for (const scheme of ["light", "dark"] as const) {
      // The stored theme is "system": the page follows the preference.
      await emulateColorScheme(app.page, scheme);
      await expect
        .poll(() => app.page.evaluate(() => document.documentElement.className))
        .toBe(`${scheme}-mode`);
      await pageSettled(app.page);
      for (const finding of await scan()) {
        if (finding.impact === "critical")
          critical.push(
            `${state.name} (${scheme}): ${finding.rule} at ${finding.targets.join(", ")}`,
          );
      }
    }
  }
  expect(critical).toEqual([]);
  expect(app.consoleErrors).toEqual([]);
});

test("a tag's remove button, found by its name, removes that tag", async () => {
  const { page } = app;
  await app.call("set_setting", { key: "last_view", value: "todo" });
  await app.reload();
  const row = page.locator(".todo-item", { hasText: "Water plants" });
  await row.hover();
  await row.getByRole("button", { name: "Remove tag garden", exact: true }).click();
  await expect.poll(() => row.locator(".todo-item-tag").allTextContents()).toEqual(["home"]);
  const stored = await app.call<Todo[]>("get_todos");
  expect(stored.find((todo) => todo.title === "Water plants")?.tags).toEqual(["home"]);
});
