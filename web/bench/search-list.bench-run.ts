// The search dialog with thousands of results, in headless Chromium against the real commands
// (test bridge, SQLite note store): 5,000 pages all match a one-letter query. Timed from the
// reply being in the page's hands (the transport's promise settling) to
//   first rows - the first frame painted with result rows in the list,
//   all rows   - every result's row present,
// and, while the rows are being added, the longest gap between two frames (how long typing
// would have to wait). Run on demand, as the keystroke benchmark says.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, beforeAll, test } from "vitest";
import { openApp, type AppSession } from "../e2e/harness";
import type {} from "../src/store/invoke";
import { startProfile } from "./profile";
import { summary } from "./summary";

const PAGES = 5_000;
const RUNS = 5;

let app: AppSession;
beforeAll(async () => {
  app = await openApp();
});
afterAll(async () => {
  await app?.close();
});

test("search dialog with thousands of results", async () => {
  // One page through the commands, the others copied from it by SQLite itself (making them one
  // command at a time would take minutes).
  await app.call("create_page", { title: "Page 0 of the marsh" });
  execFileSync("sqlite3", [
    path.join(app.dataDir, "quillmarsh.db"),
    ".timeout 10000",
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${PAGES - 1})
     INSERT INTO pages (id, title, content, position, created_at, updated_at)
     SELECT printf('00000000-0000-4000-8000-%012d', i), 'Page ' || i || ' of the marsh', NULL, i,
            p.created_at, p.updated_at
     FROM n, (SELECT created_at, updated_at FROM pages LIMIT 1) AS p;`,
  ]);
  await app.reload();

  const first: number[] = [];
  const all: number[] = [];
  const gaps: number[] = [];
  let stopProfile = async () => "";
  for (let run = 0; run < RUNS; run++) {
    // The last run is profiled (when asked for).
    if (run === RUNS - 1) stopProfile = await startProfile(app.page, "search-list");
    await app.page.keyboard.press("Control+k");
    await app.page.locator(".search-input").waitFor();
    await app.page.evaluate((pages) => {
      const probe = { reply: 0, first: 0, all: 0, gap: 0 };
      (window as unknown as { __probe: typeof probe }).__probe = probe;
      const transport = window.__QUILLMARSH_TRANSPORT__!;
      const invoke = transport.invoke.bind(transport);
      transport.invoke = (command: string, argsJson: string) => {
        const reply = invoke(command, argsJson);
        if (command !== "search_pages") return reply;
        return reply.then((value) => {
          probe.reply = performance.now();
          // Each frame's own clock reading, taken after the frame was painted.
          let last = probe.reply;
          let list: Element | null = null;
          const frame = () =>
            setTimeout(() => {
              const now = performance.now();
              probe.gap = Math.max(probe.gap, now - last);
              last = now;
              list ??= document.querySelector(".search-results");
              const rows = list?.childElementCount ?? 0;
              if (rows > 0 && probe.first === 0) probe.first = now;
              if (rows === pages) probe.all = now;
              else requestAnimationFrame(frame);
            }, 0);
          requestAnimationFrame(frame);
          return value;
        });
      };
    }, PAGES);
    await app.page.keyboard.type("P");
    await app.page.waitForFunction(
      () => (window as unknown as { __probe: { all: number } }).__probe.all > 0,
      undefined,
      { timeout: 120_000 },
    );
    const probe = await app.page.evaluate(
      () =>
        (
          window as unknown as {
            __probe: { reply: number; first: number; all: number; gap: number };
          }
        ).__probe,
    );
    first.push(probe.first - probe.reply);
    all.push(probe.all - probe.reply);
    gaps.push(probe.gap);
    await app.page.keyboard.press("Escape");
  }
  const profile = await stopProfile();
  console.log(
    [
      "",
      `Search dialog, ${PAGES} results (headless Chromium, test bridge, SQLite), ${RUNS} runs:`,
      `    reply -> first rows painted: ${summary(first)}`,
      `    reply -> all rows present:   ${summary(all)}`,
      `    longest frame gap meanwhile: ${summary(gaps)}`,
      `    runs (first rows / all rows): ${first.map((ms, i) => `${ms.toFixed(0)}/${all[i]!.toFixed(0)}`).join(" ")} ms`,
      ...(profile ? [profile] : []),
    ].join("\n"),
  );
});
