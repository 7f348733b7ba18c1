// Browser end-to-end harness: runs the built page in headless Chromium against the real
// commands. Each session starts the loopback test bridge on a free port over a note store in a
// temporary data folder, serves the built page from it, and injects the page's command
// transport with an init script that posts each call to the bridge, so the shipped page holds
// no test code. `call` talks to the bridge directly, to seed or check the database.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const artifactsDir = path.join(repoRoot, "artifacts");

const bridgePath =
  process.env.QM_TEST_BRIDGE ??
  path.join(repoRoot, "build", "native", "tools", "quillmarsh-test-bridge");
const distDir = process.env.QM_DIST ?? path.join(repoRoot, "dist");
const chromiumPath = process.env.QM_CHROMIUM ?? "/usr/bin/chromium";

export interface AppSession {
  page: Page;
  baseUrl: string;
  dataDir: string;
  /** Every console.error line of the page, in order, as "text arg arg...". */
  consoleErrors: string[];
  /** Calls a command on the bridge directly; rejects with an Error holding the error text. */
  call<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Reloads the page (a fresh start of the page over the same note store). */
  reload(): Promise<void>;
  /**
   * Saves a PNG of the whole window to <repo>/artifacts/<name>.png, once no transition or
   * animation runs, and returns its path.
   */
  screenshot(name: string): Promise<string>;
  close(): Promise<void>;
}

/**
 * The page's transport, run in the page before its own script. It uses the page's own origin,
 * which is the bridge. Kept free of outer references: Playwright serialises it as source.
 */
function installTransport(): void {
  // The app's bridge runs calls one at a time, in the order the page made them, and answers in
  // that order. Over HTTP the browser sends parallel requests on several connections, which may
  // reach the bridge and finish in any order. So each call carries this load of the page (its
  // time origin, larger for every later load) and its number, by which the bridge runs it in
  // turn; and each reply is handed to the page only after the reply to the call before it (a
  // late answer to an old search must not replace the newer one's results).
  const load = String(performance.timeOrigin);
  let calls = 0;
  let previous: Promise<unknown> = Promise.resolve();
  const send = async (command: string, argsJson: string): Promise<unknown> => {
    const response = await fetch(`/invoke/${encodeURIComponent(command)}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-QuillMarsh-Call": `${load} ${calls++}` },
      body: argsJson,
    });
    const text = await response.text();
    let body: unknown = text;
    try {
      body = JSON.parse(text);
    } catch {
      // A body that is not JSON is itself the error text.
    }
    if (!response.ok) throw new Error(typeof body === "string" ? body : text);
    return body;
  };
  (window as unknown as Record<string, unknown>).__QUILLMARSH_TRANSPORT__ = {
    invoke(command: string, argsJson: string): Promise<unknown> {
      const request = send(command, argsJson);
      // Handled here so that a failure arriving before its turn is not reported as unhandled.
      request.catch(() => undefined);
      const ordered = previous.then(
        () => request,
        () => request,
      );
      previous = ordered.catch(() => undefined);
      return ordered;
    },
  };
}

/** Starts the bridge and resolves with its port once it prints its listening line. */
function startBridge(
  dataDir: string,
  dist: string,
): Promise<{ child: ChildProcess; port: number }> {
  return new Promise((resolve, reject) => {
    const child = spawn(bridgePath, ["--port", "0", "--data-dir", dataDir, "--dist", dist], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    const timer = setTimeout(() => {
      child.kill();
      reject(new Error(`test bridge did not start within 15 s; output:\n${output}`));
    }, 15_000);
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const match = /listening on 127\.0\.0\.1:(\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve({ child, port: Number(match[1]) });
      }
    };
    child.stdout!.on("data", onData);
    child.stderr!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
    });
    child.on("error", (error) => {
      clearTimeout(timer);
      reject(new Error(`cannot start test bridge ${bridgePath}: ${error.message}`));
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`test bridge exited with ${code} before listening; output:\n${output}`));
    });
  });
}

/**
 * Resolves once the page has done what it does in answer to everything so far: two frames have
 * been drawn and a task after them has run (work the page defers to after a frame), and a call
 * made then through the page's own transport has been answered. The transport answers in the
 * order of the calls, so every save the page had started before it has been stored by then.
 */
export async function pageSettled(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
    await frame();
    await frame();
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
    const transport = (window as unknown as Record<string, unknown>).__QUILLMARSH_TRANSPORT__ as {
      invoke(command: string, argsJson: string): Promise<unknown>;
    };
    await transport.invoke("get_app_version", "{}");
  });
}

/** A calendar date `offset` days from the browser's today, as a date field writes it. */
export async function dateFromToday(page: Page, offset: number): Promise<string> {
  return page.evaluate((days) => {
    const d = new Date();
    d.setDate(d.getDate() + days);
    const pad = (n: number) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  }, offset);
}

/** Resolves once no CSS transition or animation of the page is running. */
export async function animationsDone(page: Page): Promise<void> {
  // Asking for the animations brings the styles up to date first, so a transition that a
  // change just made already counts.
  await page.waitForFunction(() =>
    document.getAnimations().every((animation) => animation.playState === "finished"),
  );
}

/**
 * Switches the emulated colour-scheme preference and resolves once the page has been told: a
 * listener of its own on the preference, added after the page's, has had its change event (the
 * page's listeners on the preference get theirs first, in the same turn).
 */
export async function emulateColorScheme(page: Page, scheme: "light" | "dark"): Promise<void> {
  const told = await page.evaluateHandle((dark) => {
    const query = window.matchMedia("(prefers-color-scheme: dark)");
    if (query.matches === dark) return { told: Promise.resolve() };
    return {
      told: new Promise<void>((resolve) =>
        query.addEventListener("change", () => resolve(), { once: true }),
      ),
    };
  }, scheme === "dark");
  await page.emulateMedia({ colorScheme: scheme });
  await told.evaluate((handle) => handle.told);
  await told.dispose();
}

async function waitForMount(page: Page): Promise<void> {
  await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
}

/**
 * Opens the built page (from `dist/`, or the given build folder) in a fresh browser profile
 * over a fresh (or the given) data folder. The window is 1200 by 800, like the app's main window.
 */
export async function openApp(
  options: { dataDir?: string; dist?: string } = {},
): Promise<AppSession> {
  const ownDataDir = options.dataDir === undefined;
  const dataDir = options.dataDir ?? mkdtempSync(path.join(tmpdir(), "qm-e2e-data-"));
  const profileDir = mkdtempSync(path.join(tmpdir(), "qm-e2e-profile-"));
  const { child, port } = await startBridge(dataDir, options.dist ?? distDir);
  const baseUrl = `http://127.0.0.1:${port}`;

  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(profileDir, {
      executablePath: chromiumPath,
      headless: true,
      viewport: { width: 1200, height: 800 },
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
      ],
    });
  } catch (error) {
    child.kill();
    throw error;
  }
  await context.addInitScript(installTransport);
  const page = context.pages()[0] ?? (await context.newPage());
  const consoleErrors: string[] = [];
  page.on("console", (message) => {
    if (message.type() === "error") consoleErrors.push(message.text());
  });
  page.on("pageerror", (error) => consoleErrors.push(`pageerror: ${error.message}`));

  let closed = false;
  const session: AppSession = {
    page,
    baseUrl,
    dataDir,
    consoleErrors,
    async call<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
      const response = await fetch(`${baseUrl}/invoke/${encodeURIComponent(command)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: args === undefined ? "" : JSON.stringify(args),
      });
      const text = await response.text();
      const body: unknown = text === "" ? null : JSON.parse(text);
      if (!response.ok) throw new Error(typeof body === "string" ? body : text);
      return body as T;
    },
    async reload() {
      await page.reload({ waitUntil: "load" });
      await waitForMount(page);
    },
    async screenshot(name: string) {
      mkdirSync(artifactsDir, { recursive: true });
      const file = path.join(artifactsDir, `${name}.png`);
      await animationsDone(page);
      await page.screenshot({ path: file });
      return file;
    },
    async close() {
      if (closed) return;
      closed = true;
      await context.close().catch(() => undefined);
      child.kill();
      rmSync(profileDir, { recursive: true, force: true });
      if (ownDataDir) rmSync(dataDir, { recursive: true, force: true });
    },
  };

  try {
    await page.goto(`${baseUrl}/`, { waitUntil: "load" });
    await waitForMount(page);
  } catch (error) {
    await session.close();
    throw error;
  }
  return session;
}
