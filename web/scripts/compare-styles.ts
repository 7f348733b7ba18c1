// Compares what the page looks like when built from a given git revision and from the working
// tree: both builds are opened in headless Chromium against the real commands, walked through
// the same fixed set of screens (welcome, a rich page in the editor, its table controls, toolbar
// menus, URL dialog and slash menu, the sidebar's rename and delete question, search, settings
// and the to-do list), and for every screen the computed style of every element (and of its
// ::before, ::after, ::placeholder and ::marker where it has one) is collected under the light
// and the dark theme, and under both colour-scheme preferences while no theme class is set. In
// each screen every element that a hover rule can apply to is hovered in turn, and the styles
// around it are collected again. Running transitions and animations are finished before each
// reading, so a value is never caught half-way.
//
// Run on demand, after `bash scripts/build.sh build` (for the test bridge):
//   cd web && QM_STYLES_BASE=<revision> npx vitest run --config scripts/vitest.config.ts
// QM_STYLES_BASE defaults to HEAD: the check then shows what the uncommitted change does.
//
// The functions that read styles in the page are in read-styles.ts, the screens in
// style-screens.ts.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, expect, test } from "vitest";
import { openApp, repoRoot } from "../e2e/harness";
import { hoverTargets, propertyNames, readStyles, type ReadRequest } from "./read-styles";
import { screens, THEMES } from "./style-screens";

const baseRevision = process.env.QM_STYLES_BASE ?? "HEAD";
const webDir = path.join(repoRoot, "web");
const workDir = mkdtempSync(path.join(tmpdir(), "qm-compare-styles-"));
afterAll(() => rmSync(workDir, { recursive: true, force: true }));

/** Builds the page of `web/` (the working tree's, or the one unpacked from a revision). */
function buildPage(sourceDir: string, outDir: string): string {
  execFileSync(
    path.join(webDir, "node_modules", ".bin", "vite"),
    ["build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "error"],
    {
      cwd: sourceDir,
      stdio: "inherit",
    },
  );
  return outDir;
}

function buildRevision(revision: string): string {
  const source = path.join(workDir, "source");
  execFileSync("mkdir", ["-p", source]);
  const archive = execFileSync("git", ["-C", repoRoot, "archive", revision, "web"], {
    maxBuffer: 1 << 30,
  });
  execFileSync("tar", ["-x", "-C", source], { input: archive });
  symlinkSync(path.join(webDir, "node_modules"), path.join(source, "web", "node_modules"));
  return buildPage(path.join(source, "web"), path.join(workDir, "before"));
}

function styleSheets(dist: string): string[] {
  return readdirSync(path.join(dist, "assets")).filter((name) => name.endsWith(".css"));
}

/** A screen's readings by name: "<screen> <theme>" for whole pages, "+hover" for hovers. */
type Readings = Map<string, string[]>;

/** Walks through every screen of the page built into `dist` and reads its styles. */
async function readScreens(
  dist: string,
  properties: string[],
  selectors: string[],
): Promise<Readings> {
  const app = await openApp({ dist });
  const readings: Readings = new Map();
  try {
    const { page } = app;
    const read = (scope: ReadRequest["scope"], hoverIndex = 0) =>
      page.evaluate(readStyles, { scope, hoverSelectors: selectors, hoverIndex, properties });
    const setTheme = async (theme: (typeof THEMES)[number]) => {
      await page.emulateMedia({ colorScheme: theme.scheme });
      await page.evaluate((c) => {
        document.documentElement.className = c;
      }, theme.className);
    };

    for (const screen of screens) {
      await screen.enter(app);
      // The page settles: the shell's last setting saves and the editor's first paint are done.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done(null))));
      const themes = screen.allThemes ? THEMES : THEMES.slice(0, 2);
      for (const theme of themes) {
        await setTheme(theme);
        readings.set(`${screen.name} | ${theme.name}`, (await read("all")).entries);
      }
      await setTheme(THEMES[0]);
      if (screen.hovers) {
        const boxes = await page.evaluate((list) => {
          return [...document.querySelectorAll(list.join(","))].map((element) => {
            const rect = element.getBoundingClientRect();
            const visible =
              rect.width > 0 && rect.height > 0 && rect.bottom > 0 && rect.top < innerHeight;
            return visible
              ? { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 }
              : null;
          });
        }, selectors);
        for (const [index, box] of boxes.entries()) {
          if (!box) continue;
          await page.mouse.move(box.x, box.y);
          readings.set(`${screen.name} | hover #${index}`, (await read("around", index)).entries);
        }
        await page.mouse.move(1199, 799);
      }
    }
    expect(app.consoleErrors).toEqual([]);
  } finally {
    await app.close();
  }
  return readings;
}

/** The differences between two readings of one screen, at most `limit` of them. */
function differences(
  before: string[],
  after: string[],
  properties: string[],
  limit: number,
): string[] {
  const found: string[] = [];
  const count = Math.max(before.length, after.length);
  for (let index = 0; index < count && found.length < limit; index++) {
    const [keyBefore, ...valuesBefore] = (before[index] ?? "(none)").split("\u0001");
    const [keyAfter, ...valuesAfter] = (after[index] ?? "(none)").split("\u0001");
    if (keyBefore !== keyAfter) {
      found.push(`element ${index}: ${keyBefore} became ${keyAfter}`);
      break;
    }
    valuesBefore.forEach((value, at) => {
      if (value !== valuesAfter[at] && found.length < limit) {
        found.push(`${keyBefore} ${properties[at]}: ${value} became ${valuesAfter[at]}`);
      }
    });
  }
  return found;
}

test(`computed styles of every screen are those of ${baseRevision}`, async () => {
  const beforeDist = buildRevision(baseRevision);
  const afterDist = buildPage(webDir, path.join(workDir, "after"));
  expect(styleSheets(beforeDist)).toHaveLength(1);
  expect(styleSheets(afterDist)).toHaveLength(1);
  const sheet = (dist: string) =>
    readFileSync(path.join(dist, "assets", styleSheets(dist)[0]!), "utf8");
  const sameSheet = sheet(beforeDist) === sheet(afterDist);

  const probe = await openApp({ dist: beforeDist });
  const properties = await probe.page.evaluate(propertyNames);
  const hoverSelectors = await probe.page.evaluate(hoverTargets);
  await probe.close();

  // The same property list and hover targets for both builds, taken from the base.
  const before = await readScreens(beforeDist, properties, hoverSelectors);
  const after = await readScreens(afterDist, properties, hoverSelectors);

  const report: string[] = [];
  let elements = 0;
  for (const [name, entries] of before) {
    elements += entries.length;
    const found = differences(entries, after.get(name) ?? [], properties, 20);
    if (found.length > 0) report.push(`${name}:`, ...found.map((line) => `  ${line}`));
  }
  console.log(
    [
      `base ${baseRevision}: style sheet ${sameSheet ? "byte for byte the same" : "differs in text"}`,
      `${before.size} readings (${screens.length} screens, hovers over ${hoverSelectors.length} selectors), ` +
        `${elements} element styles of ${properties.length} properties each`,
      report.length === 0 ? "no computed style differs" : report.join("\n"),
    ].join("\n"),
  );
  expect(after.size).toBe(before.size);
  expect(report).toEqual([]);
});
