// The sidebar in a real browser against the real commands and note store: creating
// workspaces, pages and a sub-page, renaming, moving a page into another workspace and
// reordering workspaces with real mouse drags, deleting after confirmation, and after a reload
// the tree and its open nodes as the database gives them back.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Locator } from "playwright-core";
import type { Page, Workspace } from "../src/store/types";
import { openApp, type AppSession } from "./harness";

let app: AppSession;

const row = (name: string): Locator =>
  app.page
    .locator(".tree-node-content")
    .filter({ has: app.page.locator(".tree-node-name").getByText(name, { exact: true }) });
const renameField = () => app.page.locator(".tree-node-edit-input");
/** The visible rows, top to bottom, by their shown names. */
const shownNames = () => app.page.locator(".tree-node-content .tree-node-name").allTextContents();

const workspaces = async () =>
  (await app.call<Workspace[]>("get_workspaces"))
    .sort((a, b) => a.position - b.position)
    .map(({ name, position }) => ({ name, position }));
const pageByTitle = async (title: string) => {
  const found = (await app.call<Page[]>("get_pages")).find((p) => p.title === title);
  if (!found) throw new Error(`no stored page "${title}"`);
  return found;
};
const workspaceId = async (name: string) =>
  (await app.call<Workspace[]>("get_workspaces")).find((w) => w.name === name)!.id;
const storedExpanded = async () =>
  (await app.call<Array<{ key: string; value: string }>>("get_all_settings")).find(
    (s) => s.key === "expanded_nodes",
  )?.value;

/** Types a name into the rename field that creation opened, and commits it with Enter. */
async function nameNew(name: string) {
  await expect.poll(() => renameField().inputValue()).toBe("Untitled");
  await renameField().fill(name);
  await renameField().press("Enter");
  await expect.poll(() => renameField().count()).toBe(0);
}

async function clickInRow(name: string, title: string) {
  await row(name).hover();
  await row(name).getByTitle(title, { exact: true }).click();
}

beforeAll(async () => {
  app = await openApp();
});

afterAll(async () => {
  await app?.close();
});

describe("sidebar", () => {
  test("starts empty and shows the native version", async () => {
    const { page } = app;
    await expect
      .poll(() => page.locator(".sidebar-footer-info").textContent())
      .toBe("Version: 1.0.3");
    expect(await page.locator(".sidebar-empty p").allTextContents()).toEqual([
      "No pages yet",
      "Create a workspace or page to get started",
    ]);
  });

  test("workspaces, pages and a sub-page are created and named in place", async () => {
    const { page } = app;
    await page.getByRole("button", { name: "+ New Workspace" }).click();
    await nameNew("Alpha");
    await page.getByRole("button", { name: "+ New Workspace" }).click();
    await nameNew("Beta");
    await clickInRow("Alpha", "Add page");
    await nameNew("First");
    await clickInRow("Alpha", "Add page");
    await nameNew("Second");
    await clickInRow("First", "Add subpage");
    await nameNew("Child");

    expect(await shownNames()).toEqual(["Alpha", "First", "Child", "Second", "Beta"]);
    await row("First").hover();
    await app.screenshot("sidebar-tree");
    expect(await row("Child").getAttribute("class")).toContain("is-selected");
    expect(await workspaces()).toEqual([
      { name: "Alpha", position: 0 },
      { name: "Beta", position: 0 },
    ]);
    const alpha = await workspaceId("Alpha");
    const first = await pageByTitle("First");
    expect(first).toMatchObject({ workspace_id: alpha, parent_page_id: null });
    // A sub-page made from the row belongs to its parent only, not to the workspace.
    expect(await pageByTitle("Child")).toMatchObject({
      workspace_id: null,
      parent_page_id: first.id,
    });
  });

  test("a double-click renames; Escape leaves the name alone", async () => {
    await row("Second").locator(".tree-node-name").dblclick();
    await renameField().fill("Dropped");
    await renameField().press("Escape");
    await row("Second").locator(".tree-node-name").dblclick();
    expect(await renameField().inputValue()).toBe("Second");
    await renameField().fill("  Moved  ");
    await renameField().press("Enter");
    await expect.poll(() => pageByTitle("Moved").then((p) => p.title)).toBe("Moved");
    expect(await shownNames()).toEqual(["Alpha", "First", "Child", "Moved", "Beta"]);
  });

  test("dragging a page onto another workspace moves it there and opens that workspace", async () => {
    await row("Moved").dragTo(row("Beta"));
    const beta = await workspaceId("Beta");
    await expect.poll(() => pageByTitle("Moved").then((p) => p.workspace_id)).toBe(beta);
    expect(await pageByTitle("Moved")).toMatchObject({ parent_page_id: null, position: 0 });
    await expect.poll(shownNames).toEqual(["Alpha", "First", "Child", "Beta", "Moved"]);
    expect(await app.page.locator(".dragging, [class*=drag-over]").count()).toBe(0);
  });

  test("dragging a workspace onto the top of another puts it above and renumbers both", async () => {
    await row("Beta").dragTo(row("Alpha"), { targetPosition: { x: 40, y: 2 } });
    await expect.poll(workspaces).toEqual([
      { name: "Beta", position: 0 },
      { name: "Alpha", position: 1 },
    ]);
    await expect.poll(shownNames).toEqual(["Beta", "Moved", "Alpha", "First", "Child"]);
  });

  test("deleting asks first; Cancel keeps the page, Delete removes it", async () => {
    const { page } = app;
    await clickInRow("Child", "Delete");
    expect(await page.locator(".confirm-dialog p").textContent()).toBe('Delete "Child"?');
    await page.locator(".confirm-btn.cancel").click();
    expect(await page.locator(".confirm-overlay").count()).toBe(0);
    await clickInRow("Child", "Delete");
    await page.locator(".confirm-btn.delete").click();
    await expect.poll(() => page.locator(".confirm-overlay").count()).toBe(0);
    await expect.poll(shownNames).toEqual(["Beta", "Moved", "Alpha", "First"]);
    const titles = (await app.call<Page[]>("get_pages")).map((p) => p.title).sort();
    expect(titles).toEqual(["First", "Moved"]);
  });

  test("after a reload the tree and its open nodes come back from the database", async () => {
    // Close Alpha; the set is saved half a second after the last change.
    await row("Alpha").locator(".tree-expand-btn").click();
    const [alpha, beta, first] = [
      await workspaceId("Alpha"),
      await workspaceId("Beta"),
      (await pageByTitle("First")).id,
    ];
    await expect.poll(storedExpanded).toBe(JSON.stringify([beta, first]));
    expect(alpha).toBeTruthy();

    await app.reload();
    await expect.poll(shownNames).toEqual(["Beta", "Moved", "Alpha"]);
    await row("Alpha").locator(".tree-expand-btn").click();
    expect(await shownNames()).toEqual(["Beta", "Moved", "Alpha", "First"]);
    expect(app.consoleErrors).toEqual([]);
  });
});
