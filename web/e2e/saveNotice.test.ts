// Failed saves in a real browser against the real commands, over a note store on a 2 MiB
// tmpfs that is filled to its last block: typed text, a to-do's check and the theme fail to
// save, the notice says so in the editor and in the to-do view, and once space is
// freed the next keystroke stores the whole page, sends the failed to-do and settings again
// and takes the notice away. Mounting needs root; without it the test is skipped and says why.
import { execFileSync } from "node:child_process";
import { closeSync, mkdtempSync, openSync, rmSync, unlinkSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, expect, test } from "vitest";
import type { Page, Todo } from "../src/store/types";
import { openApp, type AppSession } from "./harness";

const dataDir = mkdtempSync(path.join(tmpdir(), "qm-e2e-full-"));
const filler = path.join(dataDir, "filler");

/** Mounts the tmpfs; returns why it cannot be mounted, or null. */
function mountTmpfs(): string | null {
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=2m", "tmpfs", dataDir], { stdio: "pipe" });
    return null;
  } catch (error) {
    const stderr = (error as { stderr?: Buffer }).stderr?.toString().trim();
    return stderr || (error as Error).message;
  }
}
const cannotMount = mountTmpfs();

/** Writes into `filler` until the file system has not one byte left. */
function fillDisk() {
  const fd = openSync(filler, "w");
  try {
    for (const size of [1 << 16, 1 << 12, 1 << 9, 1]) {
      const chunk = Buffer.alloc(size, 0x51);
      for (;;) {
        try {
          if (writeSync(fd, chunk) < size) break;
        } catch (error) {
          if ((error as NodeJS.ErrnoException).code === "ENOSPC") break;
          throw error;
        }
      }
    }
  } finally {
    closeSync(fd);
  }
}

let app: AppSession | undefined;

afterAll(async () => {
  await app?.close();
  if (cannotMount === null) {
    // Lazily: the bridge may still be exiting.
    execFileSync("umount", ["-l", dataDir], { stdio: "pipe" });
  }
  rmSync(dataDir, { recursive: true, force: true });
});

test("a full disk shows the notice until saving works again, and nothing typed is lost", async (context) => {
  if (cannotMount !== null) {
    context.skip(`cannot mount a tmpfs for the data folder (needs root): ${cannotMount}`);
  }
  app = await openApp({ dataDir });
  const { page } = app;
  const session = app;
  const notice = page.locator(".save-notice");
  const editorArea = page.locator(".editor-content .ProseMirror");
  const storedPage = async (id: string) =>
    (await session.call<Page[]>("get_pages")).find((candidate) => candidate.id === id)!;
  const storedText = async (id: string) => (await storedPage(id)).content ?? "";
  const setting = (key: string) => session.call<string | null>("get_setting", { key });

  const seeded = await app.call<Page>("create_page", { title: "Harvest log" });
  const chore = await app.call<Todo>("create_todo", { title: "Mend the fence", tags: [] });
  await app.call("set_setting", { key: "last_selected_page", value: seeded.id });
  await app.call("set_setting", { key: "last_view", value: "editor" });
  await app.reload();
  await editorArea.click();
  await page.keyboard.type("Stored first.");
  await expect.poll(() => storedText(seeded.id)).toContain("Stored first.");

  fillDisk();
  await page.keyboard.type(" Typed on a full disk.");
  await notice.waitFor();
  expect(await notice.textContent()).toBe("Not saved: database or disk is full");
  expect(app.consoleErrors.some((line) => line.startsWith("Failed to save page:"))).toBe(true);
  expect(await storedText(seeded.id)).not.toContain("full disk");
  await editorArea.getByText("Stored first. Typed on a full disk.").waitFor();
  await session.screenshot("save-notice-light");

  // The to-do view shows the notice too; checking a to-do fails as well.
  await page.locator(".sidebar-menu-btn", { hasText: "Todo List" }).click();
  const choreRow = page.locator(".todo-item").filter({ hasText: "Mend the fence" });
  await choreRow.hover();
  await choreRow.locator(".todo-checkbox").click();
  await expect.poll(() => page.locator(".todo-stats").textContent()).toBe("0 active·1 done");
  await expect
    .poll(() => session.consoleErrors.some((line) => line.startsWith("Failed to update todo:")))
    .toBe(true);
  expect(await notice.textContent()).toBe("Not saved: database or disk is full");
  expect((await app.call<Todo[]>("get_todos"))[0].completed).toBe(false);
  await session.screenshot("save-notice-todo");

  // So does a theme chosen in the settings dialog. (The settings saved when the views changed
  // are refused too, and sent again by themselves meanwhile: their refusals are logged as well.)
  const settingFailures = () =>
    session.consoleErrors.filter((line) => line.startsWith("Failed to save setting:")).length;
  const before = settingFailures();
  await page.locator(".sidebar-settings-btn").click();
  const themeSaved = page.waitForResponse(
    (response) =>
      response.url().endsWith("/invoke/set_setting") &&
      (response.request().postData() ?? "").includes('"key":"theme"'),
  );
  await page.locator(".theme-btn", { hasText: "Dark" }).click();
  expect((await themeSaved).status()).toBe(400);
  await expect.poll(settingFailures).toBeGreaterThan(before);
  await page.keyboard.press("Escape");
  expect(await setting("theme")).toBe("system");

  // Back to the page: the editor shows what was typed, from the page's own copy.
  await page.locator(".tree-node-name").getByText("Harvest log", { exact: true }).click();
  await editorArea.getByText("Stored first. Typed on a full disk.").waitFor();
  expect(await notice.textContent()).toBe("Not saved: database or disk is full");
  await page.locator("html.dark-mode").waitFor({ state: "attached" });
  await session.screenshot("save-notice-dark");

  unlinkSync(filler);
  await editorArea.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type("!");
  await notice.waitFor({ state: "detached" });
  expect(await storedText(seeded.id)).toContain("Stored first. Typed on a full disk.!");
  const todos = await app.call<Todo[]>("get_todos");
  expect(todos.find((candidate) => candidate.id === chore.id)?.completed).toBe(true);
  expect(await setting("theme")).toBe("dark");
  expect(await setting("last_view")).toBe("editor");
});
