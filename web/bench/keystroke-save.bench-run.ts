// Keystroke-to-save timing of the page editor, in headless Chromium against the real commands
// (test bridge, SQLite note store): for pages of about 10 KB, 100 KB and 1 MB of stored
// content, with the caret in the last paragraph and then in the last code block, each typed
// character is timed from its keydown event's time stamp (when the browser
// took the key in) to
//   handled   - the page's first keydown listener running (the wait for the main thread),
//   sent      - the page handing `update_page` (with the whole document) to the transport,
//   committed - the bridge's `update_page` returning (the row rewritten in the note store),
//   painted   - the first frame after the send (the main thread free again),
//   answered  - the page receiving the `update_page` reply.
// The committed time comes from the bridge's timing log (QM_BRIDGE_TIMING), stamped with the
// wall clock that the page's performance.timeOrigin counts from; the browser may hold a reply
// back until its next frame, so "answered" can lag well behind "committed".
// With QM_PROFILE=<folder>, each stretch of typing is profiled too (bench/profile.ts); build
// the page with --minify false for readable names. Run on demand:
//   cd web && npx vite build --outDir /tmp/dist-bench --emptyOutDir &&
//   QM_DIST=/tmp/dist-bench QM_TEST_BRIDGE=<build>/native/tools/quillmarsh-test-bridge \
//     npx vitest run --config bench/vitest.config.ts
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, test } from "vitest";
import { openApp, type AppSession } from "../e2e/harness";
import { documentOfSize } from "./pageDocument";
import { startProfile } from "./profile";
import { summary } from "./summary";
// The transport's global declaration, for the probe wrapped around it in the page.
import type {} from "../src/store/invoke";

// QM_SIZES="1000000" measures only the sizes given (comma-separated bytes).
const SIZES = process.env.QM_SIZES?.split(",").map(Number) ?? [10_000, 100_000, 1_000_000];
const KEYSTROKES = 40;
const PAUSE_MS = 60;

let app: AppSession;
const timingDir = mkdtempSync(path.join(tmpdir(), "qm-bench-timing-"));
const timingLog = path.join(timingDir, "commands.log");

beforeAll(async () => {
  // The bridge inherits the environment from the harness's spawn.
  process.env.QM_BRIDGE_TIMING = timingLog;
  app = await openApp();
});
afterAll(async () => {
  await app?.close();
  rmSync(timingDir, { recursive: true, force: true });
});

/** The bridge's commit times of `update_page` (epoch milliseconds), in the order of the log. */
function committedUpdates(): number[] {
  let text = "";
  try {
    text = readFileSync(timingLog, "utf8");
  } catch {
    return [];
  }
  return text
    .split("\n")
    .map((line) => /^update_page committed (\d+)$/.exec(line))
    .filter((match) => match !== null)
    .map((match) => Number(match[1]) / 1000);
}

interface Timings {
  handled: number[];
  sent: number[];
  committed: number[];
  painted: number[];
  answered: number[];
}

type Caret = "paragraph" | "code block";

async function measure(
  bytes: number,
  caret: Caret,
): Promise<{ size: number; timings: Timings; profile: string }> {
  const content = documentOfSize(bytes);
  const page = await app.call<{ id: string }>("create_page", { title: `Bench ${bytes}` });
  await app.call("update_page", { id: page.id, title: `Bench ${bytes}`, content, position: 0 });
  await app.call("set_setting", { key: "last_selected_page", value: page.id });
  await app.call("set_setting", { key: "last_view", value: "editor" });
  await app.reload();
  await app.page.locator(".editor-content .ProseMirror").waitFor();

  // Wrap the transport to see each update_page leave and come back; the keydown listener runs
  // first of all (capture on the window) and notes the event's own time stamp.
  await app.page.evaluate((caret) => {
    const probe = {
      keydown: [] as number[],
      handled: [] as number[],
      sent: [] as number[],
      painted: [] as number[],
      stored: [] as number[],
    };
    (window as unknown as { __probe: typeof probe }).__probe = probe;
    // Times are epoch milliseconds (timeOrigin plus the page's clock), to meet the bridge's.
    window.addEventListener(
      "keydown",
      (event) => {
        probe.keydown.push(performance.timeOrigin + event.timeStamp);
        probe.handled.push(performance.timeOrigin + performance.now());
      },
      true,
    );
    const transport = window.__QUILLMARSH_TRANSPORT__!;
    const invoke = transport.invoke.bind(transport);
    transport.invoke = (command: string, argsJson: string) => {
      if (command !== "update_page") return invoke(command, argsJson);
      const now = () => performance.timeOrigin + performance.now();
      probe.sent.push(now());
      requestAnimationFrame(() => setTimeout(() => probe.painted.push(now()), 0));
      return invoke(command, argsJson).finally(() => probe.stored.push(now()));
    };
    const dom = document.querySelector(".editor-content .ProseMirror") as unknown as {
      editor: {
        commands: { focus(position: string | number): boolean };
        state: {
          doc: {
            descendants(
              f: (node: { type: { name: string }; nodeSize: number }, pos: number) => void,
            ): void;
          };
        };
      };
    };
    let position: string | number = "end";
    if (caret === "code block") {
      dom.editor.state.doc.descendants((node, pos) => {
        if (node.type.name === "codeBlock") position = pos + node.nodeSize - 1;
      });
    }
    dom.editor.commands.focus(position);
  }, caret);
  await app.page.waitForTimeout(300);
  const committedBefore = committedUpdates().length;

  const stopProfile = await startProfile(
    app.page,
    `keystrokes-${bytes}-${caret.replace(" ", "-")}`,
  );
  for (let i = 0; i < KEYSTROKES; i++) {
    await app.page.keyboard.type("x");
    await app.page.waitForTimeout(PAUSE_MS);
  }
  await app.page.waitForFunction(
    (count) =>
      (window as unknown as { __probe: { stored: number[] } }).__probe.stored.length >= count,
    KEYSTROKES,
    { timeout: 120_000 },
  );
  const profile = await stopProfile();
  const probe = await app.page.evaluate(
    () => (window as unknown as { __probe: Record<string, number[]> }).__probe,
  );
  const stored = (await app.call<{ id: string; content: string }[]>("get_pages")).find(
    (candidate) => candidate.id === page.id,
  )!.content;
  if (!stored.includes("x".repeat(KEYSTROKES))) throw new Error("the typed text was not stored");
  const committed = committedUpdates().slice(committedBefore);
  const counts = [probe.keydown!.length, probe.sent!.length, committed.length];
  if (counts.some((count) => count !== KEYSTROKES)) {
    throw new Error(
      `expected one save per keystroke: ${counts[0]} keydowns, ${counts[1]} sent, ` +
        `${counts[2]} committed`,
    );
  }

  const since = (list: number[]) => list.map((time, i) => time - probe.keydown[i]!);
  return {
    size: content.length,
    profile,
    timings: {
      handled: since(probe.handled!),
      sent: since(probe.sent!),
      committed: since(committed),
      painted: since(probe.painted!),
      answered: since(probe.stored!),
    },
  };
}

test("keystroke to update_page", async () => {
  const lines: string[] = [];
  for (const bytes of SIZES)
    for (const caret of ["paragraph", "code block"] as const) {
      const { size, timings, profile } = await measure(bytes, caret);
      lines.push(
        `${(size / 1000).toFixed(0).padStart(5)} KB page, caret in a ${caret}, ${KEYSTROKES} keystrokes:`,
        `    keydown -> listener:              ${summary(timings.handled)}`,
        `    keydown -> update_page sent:      ${summary(timings.sent)}`,
        `    keydown -> update_page committed: ${summary(timings.committed)}`,
        `    keydown -> next frame:            ${summary(timings.painted)}`,
        `    keydown -> update_page answered:  ${summary(timings.answered)}`,
      );
      if (profile) lines.push(profile);
    }
  console.log(
    ["", "Keystroke-to-save timings (headless Chromium, test bridge, SQLite)", ...lines].join("\n"),
  );
});
