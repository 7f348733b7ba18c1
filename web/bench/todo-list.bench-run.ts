// The to-do view with thousands of to-dos, in headless Chromium against the real commands (test
// bridge, SQLite note store): 10,000 open to-dos, some with tags and due dates, shown by a start
// of the page in the to-do view (the view it was left in). Timed from the first `get_todos`
// reply being in the page's hands (the transport's promise settling) to
//   first rows - the first frame painted with to-do rows in the list,
//   all rows   - every to-do's row present, in order,
// and, while the rows are being added, the longest gap between two frames (how long a click or
// a key would have to wait); the view's own load of the list follows meanwhile. The floor, in
// the same run and the same page: JSON.parse of the same reply text. Run on demand, as the
// keystroke benchmark says; QM_TODOS sets the count, QM_RUNS the runs.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { openApp, type AppSession } from "../e2e/harness";
import type {} from "../src/store/invoke";
import { startProfile } from "./profile";
import { summary } from "./summary";

const TODOS = Number(process.env.QM_TODOS ?? 10_000);
const RUNS = Number(process.env.QM_RUNS ?? 5);

let app: AppSession;
beforeAll(async () => {
  app = await openApp();
});
afterAll(async () => {
  await app?.close();
});

interface Probe {
  reply: number;
  first: number;
  all: number;
  gap: number;
  parse: number;
  inOrder: boolean;
}

test("to-do view with thousands of to-dos", async () => {
  // Made by SQLite itself (one command per to-do would take minutes); the stamps and tags as
  // the commands write them.
  execFileSync("sqlite3", [
    path.join(app.dataDir, "quillmarsh.db"),
    ".timeout 10000",
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${TODOS - 1})
     INSERT INTO todos (id, title, completed, position, due_date, tags, created_at, updated_at)
     SELECT printf('00000000-0000-4000-8000-%012d', i), 'To-do ' || i || ' of the marsh', 0, i,
            CASE WHEN i % 3 = 0 THEN printf('2026-%02d-%02d', 1 + i % 12, 1 + i % 28) END,
            CASE i % 4 WHEN 0 THEN '' WHEN 1 THEN 'home' WHEN 2 THEN 'work,errands' ELSE 'later' END,
            printf('2026-01-01T00:00:00.%09d+00:00', i), printf('2026-02-01T00:00:00.%09d+00:00', i)
     FROM n;`,
  ]);
  await app.call("set_setting", { key: "last_view", value: "todo" });
  // In every load of the page from here on, before its own script: the probe around the
  // transport, which the harness's script has just put in place.
  await app.page.context().addInitScript((todos: number) => {
    const probe: Probe = { reply: 0, first: 0, all: 0, gap: 0, parse: 0, inOrder: false };
    (window as unknown as { __probe: Probe }).__probe = probe;
    const transport = window.__QUILLMARSH_TRANSPORT__!;
    const invoke = transport.invoke.bind(transport);
    // Only the first get_todos: the view's own load of the list goes out before its reply.
    let watching = false;
    transport.invoke = (command: string, argsJson: string) => {
      const reply = invoke(command, argsJson);
      if (command !== "get_todos" || watching) return reply;
      watching = true;
      return reply.then((value) => {
        probe.reply = performance.now();
        // Each frame's own clock reading, taken after the frame was painted.
        let last = probe.reply;
        const frame = () =>
          setTimeout(() => {
            const now = performance.now();
            probe.gap = Math.max(probe.gap, now - last);
            last = now;
            const rows = document.querySelectorAll(".todo-list .todo-item").length;
            if (rows > 0 && probe.first === 0) probe.first = now;
            if (rows < todos) {
              requestAnimationFrame(frame);
              return;
            }
            probe.all = now;
            const titles = [...document.querySelectorAll(".todo-list .todo-item-title")].map(
              (title) => title.textContent,
            );
            // The highest position first; position i is "To-do i".
            probe.inOrder = titles.every(
              (title, at) => title === `To-do ${todos - 1 - at} of the marsh`,
            );
            // The floor: parsing the same reply text, repeated for 50 ms (the clock counts
            // whole milliseconds here). Made only now, so that it does not delay the view.
            const text = JSON.stringify(value);
            const start = performance.now();
            let times = 0;
            do {
              if ((JSON.parse(text) as unknown[]).length >= 0) times++;
            } while (performance.now() - start < 50);
            probe.parse = (performance.now() - start) / times;
          }, 0);
        requestAnimationFrame(frame);
        return value;
      });
    };
  }, TODOS);

  const first: number[] = [];
  const all: number[] = [];
  const gaps: number[] = [];
  const parses: number[] = [];
  let stopProfile = async () => "";
  for (let run = 0; run < RUNS; run++) {
    // The last run is profiled (when asked for).
    if (run === RUNS - 1) stopProfile = await startProfile(app.page, "todo-list");
    // Not waiting for the load event: a busy page may hold it back, and the probe is what counts.
    await app.page.reload({ waitUntil: "commit" });
    await app.page
      .waitForFunction(
        () => (window as unknown as { __probe: Probe }).__probe.parse > 0,
        undefined,
        {
          timeout: Number(process.env.QM_WAIT ?? 600_000),
        },
      )
      .catch(async (error: unknown) => {
        const rows = await app.page.evaluate(() => document.querySelectorAll(".todo-item").length);
        throw new Error(`${rows} of ${TODOS} rows shown: ${String(error)}`);
      });
    const probe = await app.page.evaluate(() => (window as unknown as { __probe: Probe }).__probe);
    expect(probe.inOrder).toBe(true);
    first.push(probe.first - probe.reply);
    all.push(probe.all - probe.reply);
    gaps.push(probe.gap);
    parses.push(probe.parse);
  }
  const profile = await stopProfile();
  console.log(
    [
      "",
      `To-do view at start, ${TODOS} open to-dos (headless Chromium, test bridge, SQLite), ${RUNS} runs:`,
      `    reply -> first rows painted: ${summary(first)}`,
      `    reply -> all rows present:   ${summary(all)}`,
      `    longest frame gap meanwhile: ${summary(gaps)}`,
      `    floor, JSON.parse of the reply text: ${summary(parses)}`,
      `    runs (first rows / all rows): ${first.map((ms, i) => `${ms.toFixed(0)}/${all[i]!.toFixed(0)}`).join(" ")} ms`,
      ...(profile ? [profile] : []),
    ].join("\n"),
  );
});
