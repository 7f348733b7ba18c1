// A to-do edited while another program holds the database, in a real browser against the real
// commands: its save fails for a reason that passes, the to-do view is shown again (which loads
// the list) while the database is still held, the database is let go, and nothing is touched.
// The edit must stay on screen throughout, the load notwithstanding, and be stored by the save
// the page sends again by itself after its pause.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import path from "node:path";
import { afterAll, expect, test } from "vitest";
import type { Todo } from "../src/store/types";
import { openApp, pageSettled, type AppSession } from "./harness";

// Holds the database as another program may: an exclusive transaction, until told to end it.
const LOCK_HOLDER = `
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)
db.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
sys.stdin.readline()
db.execute("ROLLBACK")
`;

let app: AppSession | undefined;
let holder: ChildProcessWithoutNullStreams | undefined;

afterAll(async () => {
  holder?.kill();
  await app?.close();
});

/** Starts a program that holds `file` locked; resolves once it does. */
function holdDatabase(file: string): Promise<ChildProcessWithoutNullStreams> {
  const child = spawn("python3", ["-c", LOCK_HOLDER, file]);
  return new Promise((resolve, reject) => {
    let output = "";
    child.stdout.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      if (output.includes("locked")) resolve(child);
    });
    child.stderr.on("data", (chunk: Buffer) => (output += chunk.toString()));
    child.on("exit", (code) => reject(new Error(`the lock holder ended (${code}): ${output}`)));
  });
}

/** Lets the database go and resolves once the holder has ended. */
function release(child: ChildProcessWithoutNullStreams): Promise<void> {
  return new Promise((resolve) => {
    child.removeAllListeners("exit");
    child.on("exit", () => resolve());
    child.stdin.end("\n");
  });
}

test("a to-do edit not stored yet survives the view's reload and is stored once the database is free", async () => {
  app = await openApp();
  const session = app;
  const { page } = app;
  await app.call<Todo>("create_todo", { title: "Water the plants", tags: [] });
  await app.call("create_page", { title: "Journal" });
  await app.call("set_setting", { key: "last_view", value: "todo" });
  await app.reload();
  const title = page.locator(".todo-item-title");
  await title.getByText("Water the plants").waitFor();

  holder = await holdDatabase(path.join(app.dataDir, "quillmarsh.db"));
  await title.dblclick();
  await page.locator(".todo-edit-input").fill("Water the ferns");
  await page.keyboard.press("Enter");
  await title.getByText("Water the ferns").waitFor();

  // Shown again while the edit's save still waits for the database: the load goes out now,
  // ahead of anything the page sends again once the save has failed.
  await page.locator(".tree-node-name").getByText("Journal").click();
  await page.locator(".editor-title").waitFor();
  const loadSent = page.waitForRequest((request) => request.url().endsWith("/invoke/get_todos"));
  await page.locator(".sidebar-menu-btn").click();
  const load = await loadSent;
  await title.getByText("Water the ferns").waitFor();

  const notice = page.locator(".save-notice");
  await notice.getByText("Not saved: database is locked").waitFor({ timeout: 40_000 });
  expect(await title.allTextContents()).toEqual(["Water the ferns"]);

  // Let go, touch nothing: the load answers with the title as stored, the edit stays.
  await release(holder);
  const freed = Date.now();
  expect((await load.response())?.ok()).toBe(true);
  await pageSettled(page);
  expect(await title.allTextContents()).toEqual(["Water the ferns"]);

  const storedTitle = async () => (await session.call<Todo[]>("get_todos"))[0].title;
  await expect
    .poll(storedTitle, { timeout: 15_000, message: "the edit stored once the database is free" })
    .toBe("Water the ferns");
  // The first failure's pause is 1 s; the database may have refused a re-send or two before it
  // was let go, which doubles it each time.
  expect(Date.now() - freed).toBeLessThan(10_000);
  await notice.waitFor({ state: "detached" });
  expect(await title.allTextContents()).toEqual(["Water the ferns"]);
});
