// The page's shell in a real browser against the real commands and a note store in a temporary
// folder: the commands the page sends at start, the theme (also following the system
// preference), finding a page through the search dialog, and backups that succeed and fail.
// Screenshots of both themes go to <repo>/artifacts/.
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { emulateColorScheme, openApp, type AppSession } from "./harness";

let app: AppSession;
let scratch: string;

const htmlClass = () => app.page.evaluate(() => document.documentElement.className);
const bodyBackground = () =>
  app.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const openSettings = async () => {
  await app.page.click(".sidebar-settings-btn");
  await app.page.waitForSelector(".settings-modal");
};
const closeSettings = async () => {
  await app.page.keyboard.press("Escape");
  await app.page.waitForSelector(".settings-modal", { state: "detached" });
};

beforeAll(async () => {
  scratch = mkdtempSync(path.join(tmpdir(), "qm-e2e-shell-"));
  app = await openApp();
});
afterAll(async () => {
  await app?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test("start-up sends the version call, then the four loads, in order", async () => {
  // The page's calls in the order it made them: the transport numbers each call of a page load
  // (the browser may start parallel requests in another order).
  const sent: { load: number; number: number; command: string }[] = [];
  app.page.on("request", (request) => {
    const match = /\/invoke\/([a-z_]+)$/.exec(new URL(request.url()).pathname);
    const [load, number] = (request.headers()["x-quillmarsh-call"] ?? "").split(" ").map(Number);
    if (match && load !== undefined && number !== undefined)
      sent.push({ load, number, command: match[1] });
  });
  const fromNewestLoad = () => {
    const newest = Math.max(...sent.map((call) => call.load));
    return sent
      .filter((call) => call.load === newest)
      .sort((a, b) => a.number - b.number)
      .map((call) => call.command);
  };
  await app.reload();
  await app.page.waitForSelector(".empty-state");
  await expect.poll(() => fromNewestLoad().length).toBeGreaterThanOrEqual(5);
  expect(fromNewestLoad().slice(0, 5)).toEqual([
    "get_app_version",
    "get_workspaces",
    "get_pages",
    "get_all_settings",
    "get_todos",
  ]);
  expect(await app.page.locator(".empty-state h2").textContent()).toBe("Welcome to QuillMarsh");
  // A fresh store holds the theme row "system"; a light preference gives the light theme.
  expect(await htmlClass()).toBe("light-mode");
  expect(app.consoleErrors).toEqual([]);
});

describe("theme", () => {
  test("the buttons switch the theme and store it; a new start restores it", async () => {
    await openSettings();
    await app.page.click(".theme-btn:text-is('Dark')");
    expect(await htmlClass()).toBe("dark-mode");
    expect(await bodyBackground()).toBe("rgb(26, 26, 26)");
    await expect.poll(() => app.call<string | null>("get_setting", { key: "theme" })).toBe("dark");
    await closeSettings();

    await app.reload();
    await expect.poll(htmlClass).toBe("dark-mode");
    await openSettings();
    expect(await app.page.locator(".theme-btn.active").textContent()).toBe("Dark");
    await app.page.click(".theme-btn:text-is('Light')");
    expect(await htmlClass()).toBe("light-mode");
    expect(await bodyBackground()).toBe("rgb(255, 255, 255)");
    await closeSettings();
  });

  test("system follows the preference as it changes; light does not", async () => {
    await openSettings();
    await app.page.click(".theme-btn:text-is('System')");
    await closeSettings();
    await app.page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(htmlClass).toBe("dark-mode");
    await app.page.emulateMedia({ colorScheme: "light" });
    await expect.poll(htmlClass).toBe("light-mode");

    await openSettings();
    await app.page.click(".theme-btn:text-is('Light')");
    await closeSettings();
    await emulateColorScheme(app.page, "dark");
    expect(await htmlClass()).toBe("light-mode");
    await emulateColorScheme(app.page, "light");
  });
});

test("the search dialog finds a page created through the commands and opens it", async () => {
  await app.call("create_page", { title: "Quarterly harvest plan" });
  await app.call("create_page", { title: "Unrelated notes" });
  await app.reload();
  await app.page.waitForSelector(".empty-state");

  await app.page.keyboard.press("Control+k");
  const input = app.page.locator(".search-input");
  await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
  await input.pressSequentially("harvest");
  const titles = app.page.locator(".search-result-title");
  await expect.poll(() => titles.allTextContents()).toEqual(["Quarterly harvest plan"]);
  const today = await app.page.evaluate(() => new Date().toLocaleDateString());
  expect(await app.page.locator(".search-result-date").textContent()).toBe(today);

  await input.fill("zzzz-nothing");
  await expect
    .poll(() => app.page.locator(".search-empty").textContent())
    .toBe('No results for "zzzz-nothing"');
  await input.fill("harvest");
  await titles.first().click();
  await app.page.waitForSelector(".search-overlay", { state: "detached" });
  await expect.poll(() => app.page.locator(".empty-state").count()).toBe(0);
  await expect
    .poll(() => app.page.locator(".editor-title").inputValue())
    .toBe("Quarterly harvest plan");
});

test("inside the editor, Ctrl+K still opens the search and Ctrl+U still underlines", async () => {
  const body = app.page.locator(".editor-content .tiptap");
  await body.click();
  await app.page.keyboard.type("guarded");
  await app.page.keyboard.press("Control+a");
  await app.page.keyboard.press("Control+u");
  await expect.poll(() => body.locator("u").count()).toBe(1);
  await app.page.keyboard.press("Control+k");
  await app.page.waitForSelector(".search-modal");
  await app.page.keyboard.press("Control+k");
  await app.page.waitForSelector(".search-modal", { state: "detached" });
});

describe("backup", () => {
  test("a real backup into a temporary folder reports its folder", async () => {
    const target = path.join(scratch, "backups");
    await openSettings();
    await expect.poll(() => app.page.locator(".path-display").textContent()).toBe(app.dataDir);
    const backup = app.page.locator(".backup-btn");
    expect(await backup.isDisabled()).toBe(true);
    await app.page.fill(".backup-dir-input", target);
    await backup.click();
    const message = app.page.locator(".backup-message");
    await expect.poll(() => message.textContent()).toMatch(/^Backup completed successfully at /);
    expect(await message.getAttribute("class")).toBe("backup-message success");
    const folders = readdirSync(target);
    expect(folders).toHaveLength(1);
    expect(folders[0]).toMatch(/^\d{8}-\d{6}$/);
    expect(await message.textContent()).toContain(folders[0]);
    expect(existsSync(path.join(target, folders[0], "quillmarsh.db"))).toBe(true);
    expect(await backup.textContent()).toBe("Backup Now");
    expect(await backup.isEnabled()).toBe(true);
    await app.page.mouse.move(0, 0);
    await app.screenshot("settings-light");
    await closeSettings();
  });

  test("a backup into a place that cannot be a folder shows the native error", async () => {
    const blocker = path.join(scratch, "plain-file");
    writeFileSync(blocker, "not a folder");
    await openSettings();
    await app.page.fill(".backup-dir-input", path.join(blocker, "inside"));
    await app.page.click(".backup-btn");
    const message = app.page.locator(".backup-message.error");
    await expect.poll(() => message.count()).toBe(1);
    expect(await message.textContent()).toMatch(/^Backup failed: .+/);
    expect(await app.page.locator(".backup-btn").isEnabled()).toBe(true);
    expect(app.consoleErrors.some((line) => line.startsWith("Backup failed:"))).toBe(true);
    await closeSettings();
  });
});

test("screenshots of the light and the dark theme", async () => {
  const pages = await app.call<{ id: string; title: string }[]>("get_pages");
  await app.call("set_setting", { key: "last_selected_page", value: pages[0].id });
  for (const theme of ["light", "dark"] as const) {
    await app.call("set_setting", { key: "theme", value: theme });
    await app.reload();
    await expect.poll(htmlClass).toBe(`${theme}-mode`);
    await app.page.waitForSelector(".editor-title");
    // The restored theme arrives after the first paint (the screenshot waits for the colour
    // transitions it starts).
    await app.screenshot(`app-${theme}`);
    await app.page.keyboard.press("Control+k");
    await app.page.locator(".search-input").pressSequentially("plan");
    await app.page.waitForSelector(".search-result-item");
    await app.screenshot(`search-${theme}`);
    await app.page.keyboard.press("Escape");
  }
  await openSettings();
  await app.screenshot("settings-dark");
  await closeSettings();
  await app.call("set_setting", { key: "last_selected_page", value: "" });
  await app.reload();
  await app.page.waitForSelector(".empty-state");
  await app.screenshot("welcome-dark");
});
