// CPU profiles of the page for the benchmarks, through the browser's own profiler: with
// QM_PROFILE=<folder>, a measured stretch is profiled, saved there as <name>.cpuprofile (open
// it in the browser's developer tools) and summed up as the functions with the most own time.
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import type { CDPSession, Page } from "playwright-core";

interface ProfileNode {
  id: number;
  callFrame: { functionName: string; url: string; lineNumber: number; columnNumber: number };
  hitCount?: number;
}
interface Profile {
  nodes: ProfileNode[];
  startTime: number;
  endTime: number;
  samples: number[];
  timeDeltas: number[];
}

const folder = process.env.QM_PROFILE;

/** Starts profiling `page` when QM_PROFILE is set; the returned function stops and reports. */
export async function startProfile(page: Page, name: string): Promise<() => Promise<string>> {
  if (!folder) return async () => "";
  const session: CDPSession = await page.context().newCDPSession(page);
  await session.send("Profiler.enable");
  await session.send("Profiler.setSamplingInterval", { interval: 200 });
  await session.send("Profiler.start");
  return async () => {
    const { profile } = (await session.send("Profiler.stop")) as unknown as { profile: Profile };
    await session.detach();
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, `${name}.cpuprofile`), JSON.stringify(profile));
    return summarise(profile, name);
  };
}

/** The functions with the most own time in `profile`, as lines of text. */
function summarise(profile: Profile, name: string): string {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const own = new Map<string, number>();
  let total = 0;
  profile.samples.forEach((id, i) => {
    const delta = (profile.timeDeltas[i] ?? 0) / 1000;
    const frame = byId.get(id)!.callFrame;
    const where = frame.url
      ? `${path.basename(frame.url)}:${frame.lineNumber + 1}:${frame.columnNumber + 1}`
      : "";
    const key = `${frame.functionName || "(anonymous)"} ${where}`.trim();
    own.set(key, (own.get(key) ?? 0) + delta);
    total += delta;
  });
  const busy = [...own].filter(([key]) => key !== "(idle)" && key !== "(program)");
  const busyTotal = busy.reduce((sum, [, ms]) => sum + ms, 0);
  const top = busy.sort((a, b) => b[1] - a[1]).slice(0, 25);
  return [
    `profile ${name}: ${total.toFixed(0)} ms sampled, ${busyTotal.toFixed(0)} ms busy; most own time:`,
    ...top.map(([key, ms]) => `  ${ms.toFixed(1).padStart(8)} ms  ${key}`),
  ].join("\n");
}
