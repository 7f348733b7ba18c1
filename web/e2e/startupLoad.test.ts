// A start-up load that fails, in a real browser against the real commands over a real note
// store: a page row written by another program with a position beyond 32 bits makes
// `get_pages` fail, and a settings row holding bytes makes `get_all_settings` fail. The
// window says "Not loaded: " with the error text instead of passing for an empty store, and
// the stored rows stay exactly as they were; once the row is mended, the next start loads it.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page, Workspace } from "../src/store/types";
import { openApp, type AppSession } from "./harness";

let app: AppSession;

const sql = (statement: string) =>
  execFileSync("sqlite3", [path.join(app.dataDir, "quillmarsh.db"), ".timeout 10000", statement], {
    encoding: "utf8",
  });
const storedRows = () => ({
  pages: sql("SELECT * FROM pages ORDER BY id;"),
  settings: sql("SELECT * FROM settings ORDER BY key;"),
  workspaces: sql("SELECT * FROM workspaces ORDER BY id;"),
});

beforeAll(async () => {
  app = await openApp();
});
afterAll(async () => {
  await app?.close();
});

test("a failed load of the pages or the settings is shown, and nothing is written over the rows", async () => {
  const { page } = app;
  const notice = page.locator(".save-notice");
  // The page that opened writes its own (empty) set of open nodes once its settings are in; the
  // rows below are another program's, written after that.
  await expect.poll(() => app.call("get_setting", { key: "expanded_nodes" })).toBe("[]");
  const work = await app.call<Workspace>("create_workspace", { name: "Work" });
  const kept = await app.call<Page>("create_page", { title: "Kept", workspaceId: work.id });
  const foreign = await app.call<Page>("create_page", { title: "Foreign" });
  await app.call("set_setting", { key: "expanded_nodes", value: JSON.stringify([work.id]) });
  await app.call("set_setting", { key: "last_selected_page", value: kept.id });
  await app.call("set_setting", { key: "last_view", value: "editor" });
  sql(`UPDATE pages SET position = 4294967296 WHERE id = '${foreign.id}';`);
  const before = storedRows();

  await app.reload();
  await notice.waitFor();
  expect(await notice.textContent()).toBe("Not loaded: Integer 4294967296 out of range at index 5");
  expect(app.consoleErrors.some((line) => line.startsWith("Failed to load pages:"))).toBe(true);
  // The workspaces did load; the restored page is not there to show.
  await page.locator(".tree-node-name", { hasText: "Work" }).waitFor();
  await page.locator(".empty-state").waitFor();
  // A save of the user's own comes and goes (its reply is awaited below), and the rows that
  // were there stay as they were.
  await page.locator(".sidebar-menu-btn", { hasText: "Todo List" }).click();
  await expect.poll(() => app.call("get_setting", { key: "last_view" })).toBe("todo");
  await app.call("set_setting", { key: "last_view", value: "editor" });
  expect(storedRows()).toEqual(before);
  expect(await notice.textContent()).toBe("Not loaded: Integer 4294967296 out of range at index 5");

  // A settings row that holds bytes, not text: the settings fail to load in their turn.
  sql(`UPDATE pages SET position = 1 WHERE id = '${foreign.id}';`);
  sql("INSERT INTO settings (key, value) VALUES ('foreign', X'41');");
  const withSettings = storedRows();
  await app.reload();
  await notice.waitFor();
  expect(await notice.textContent()).toBe(
    "Not loaded: Invalid column type Blob at index: 1, name: value",
  );
  await page.locator(".tree-node-name", { hasText: "Foreign" }).waitFor();
  expect(storedRows()).toEqual(withSettings);

  // Mended: the next start loads everything and shows no notice.
  sql("DELETE FROM settings WHERE key = 'foreign';");
  await app.reload();
  await page.locator(".editor-title").waitFor();
  expect(await page.locator(".editor-title").inputValue()).toBe("Kept");
  expect(await notice.count()).toBe(0);
});
