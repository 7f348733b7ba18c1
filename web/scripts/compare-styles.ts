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
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, expect, test } from "vitest";
import { openApp, repoRoot, type AppSession } from "../e2e/harness";
import type { Page, Workspace } from "../src/store/types";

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

// ---------------------------------------------------------------------------------------------
// Reading styles in the page. These functions run in the page and are serialised as source, so
// each one is self-contained.

interface Reading {
  /** One line per element and pseudo-element, in document order: its key, then its values. */
  entries: string[];
}

interface ReadRequest {
  /** All elements, or the neighbourhood of the `hoverIndex`-th hover target. */
  scope: "all" | "around";
  hoverSelectors: string[];
  hoverIndex: number;
  properties: string[];
}

function readStyles(request: ReadRequest): Reading {
  for (const animation of document.getAnimations()) animation.finish();
  const pathOf = (element: Element): string => {
    const parts: string[] = [];
    for (let node: Element | null = element; node; node = node.parentElement) {
      const parent: Element | null = node.parentElement;
      const index = parent ? [...parent.children].indexOf(node) : 0;
      const classes = typeof node.className === "string" ? node.className.trim() : "";
      parts.push(
        `${node.tagName.toLowerCase()}${classes ? "." + classes.split(/\s+/).join(".") : ""}[${index}]`,
      );
    }
    return parts.reverse().join(">");
  };
  let elements: Element[];
  if (request.scope === "all") {
    elements = [...document.querySelectorAll("*")];
  } else {
    const target = [...document.querySelectorAll(request.hoverSelectors.join(","))][
      request.hoverIndex
    ];
    if (!target) return { entries: [] };
    const ancestors: Element[] = [];
    for (let node = target.parentElement?.parentElement ?? null; node; node = node.parentElement) {
      ancestors.push(node);
    }
    const around = target.parentElement ?? target;
    elements = [...ancestors.reverse(), around, ...around.querySelectorAll("*")];
  }
  const entries: string[] = [];
  for (const element of elements) {
    const key = pathOf(element);
    const style = getComputedStyle(element);
    const pseudos = [""];
    if (getComputedStyle(element, "::before").content !== "none") pseudos.push("::before");
    if (getComputedStyle(element, "::after").content !== "none") pseudos.push("::after");
    if (element.matches("input, textarea")) pseudos.push("::placeholder");
    if (style.display === "list-item") pseudos.push("::marker");
    for (const pseudo of pseudos) {
      const computed = pseudo ? getComputedStyle(element, pseudo) : style;
      const values = request.properties.map((name) => computed.getPropertyValue(name));
      entries.push(`${key}${pseudo}\u0001${values.join("\u0001")}`);
    }
  }
  return { entries };
}

/** Every property name a computed style lists, and the custom properties the sheets define. */
function propertyNames(): string[] {
  const names = new Set<string>(Array.from(getComputedStyle(document.documentElement)));
  const visit = (rules: CSSRuleList) => {
    for (const rule of rules) {
      if ("style" in rule) {
        for (const name of Array.from((rule as CSSStyleRule).style)) {
          if (name.startsWith("--")) names.add(name);
        }
      }
      if ("cssRules" in rule) visit((rule as CSSGroupingRule).cssRules);
    }
  };
  for (const sheet of document.styleSheets) visit(sheet.cssRules);
  return [...names].sort();
}

/**
 * The selectors of the elements that hover rules apply to: for each selector that holds
 * ":hover" on an element (not on a scroll bar part), the selector up to that compound with the
 * ":hover" taken out.
 */
function hoverTargets(): string[] {
  const found = new Set<string>();
  const visit = (rules: CSSRuleList) => {
    for (const rule of rules) {
      if (rule instanceof CSSStyleRule) {
        for (const selector of rule.selectorText.split(",")) {
          const compounds = selector.trim().split(/\s+(?:[>+~]\s+)?/);
          const at = compounds.findIndex((part) => part.includes(":hover"));
          if (at < 0 || compounds[at]!.includes("::")) continue;
          const prefix = [...compounds.slice(0, at), compounds[at]!.replace(/:hover/g, "")]
            .map((part) => part || "*")
            .join(" ");
          found.add(prefix);
        }
      }
      if ("cssRules" in rule) visit((rule as CSSGroupingRule).cssRules);
    }
  };
  for (const sheet of document.styleSheets) visit(sheet.cssRules);
  return [...found].sort();
}

// ---------------------------------------------------------------------------------------------
// The screens.

/** A screen's readings by name: "<screen> <theme>" for whole pages, "+hover" for hovers. */
type Readings = Map<string, string[]>;

const THEMES = [
  { name: "light", className: "light-mode", scheme: "light" },
  { name: "dark", className: "dark-mode", scheme: "dark" },
  { name: "system-light", className: "", scheme: "light" },
  { name: "system-dark", className: "", scheme: "dark" },
] as const;

const RICH_PAGE = `
<h1>Heading one</h1><h2>Heading two</h2><h3>Heading three</h3>
<p>Plain, <strong>bold</strong>, <em>italic</em>, <s>struck</s>, <u>underlined</u>, <code>code</code>,
<a href="https://example.com">a link</a>, <mark data-color="#fff2cc" style="background-color:#fff2cc">marked</mark>,
<span style="color:#d9453f;font-family:Georgia">coloured</span>.</p>
<p style="text-align:center">Centred</p>
<ul><li><p>One</p><ul><li><p>Nested</p></li></ul></li><li><p>Two</p></li></ul>
<ol><li><p>First</p></li><li><p>Second</p></li></ol>
<ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>Done</p></li><li data-type="taskItem" data-checked="false"><p>Open</p></li></ul>
<blockquote><p>Quoted words</p></blockquote>
<pre><code class="language-javascript">const answer = 42; // the answer
function greet(name) { return "hi " + name; }</code></pre>
<hr>
<details open><summary>Toggle title</summary><p>Toggle body</p></details>
<table><tbody><tr><th><p>Head A</p></th><th><p>Head B</p></th></tr><tr><td><p>Cell 1</p></td><td><p>Cell 2</p></td></tr></tbody></table>
<p><img src="data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='40' height='20'/%3E"></p>
<p>Last line</p>`;

interface Screen {
  name: string;
  /** Brings the page from the screen before into this one. */
  enter: (app: AppSession) => Promise<void>;
  /** Whether every theme is read (else light and dark only). */
  allThemes?: boolean;
  /** Whether the hover targets are hovered one by one (off where a hover could end an edit). */
  hovers?: boolean;
}

async function waitFor(app: AppSession, selector: string) {
  await app.page.locator(selector).first().waitFor();
}

async function dateFromToday(app: AppSession, days: number): Promise<string> {
  return app.page.evaluate((d) => {
    const date = new Date();
    date.setDate(date.getDate() + d);
    const pad = (n: number) => String(n).padStart(2, "0");
    return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  }, days);
}

async function seed(app: AppSession): Promise<void> {
  const work = await app.call<Workspace>("create_workspace", { name: "Work" });
  await app.call<Workspace>("create_workspace", { name: "Home" });
  const plans = await app.call<Page>("create_page", { title: "Plans", workspaceId: work.id });
  await app.call("create_page", {
    title: "Sub plan",
    workspaceId: work.id,
    parentPageId: plans.id,
  });
  await app.call("create_page", { title: "Loose note" });
  const yesterday = await dateFromToday(app, -1);
  const today = await dateFromToday(app, 0);
  const tomorrow = await dateFromToday(app, 1);
  await app.call("create_todo", { title: "Overdue thing", dueDate: yesterday, tags: ["work"] });
  await app.call("create_todo", { title: "Due today", dueDate: today, tags: ["home", "errands"] });
  await app.call("create_todo", { title: "Due tomorrow", dueDate: tomorrow, tags: [] });
  const done = await app.call<{ id: string; title: string; position: number }>("create_todo", {
    title: "Finished",
    dueDate: null,
    tags: ["work"],
  });
  await app.call("update_todo", {
    id: done.id,
    title: done.title,
    completed: true,
    position: done.position,
    dueDate: null,
    tags: ["work"],
  });
  await app.call("create_todo", { title: "No date, no tags", dueDate: null, tags: [] });
  // A fixed theme: the page then leaves the html element's class to this check.
  await app.call("set_setting", { key: "theme", value: "light" });
}

const screens: Screen[] = [
  {
    name: "welcome",
    allThemes: true,
    hovers: true,
    enter: async (app) => {
      await seed(app);
      await app.reload();
      await waitFor(app, ".empty-state");
      for (const name of ["Work", "Plans"]) {
        await app.page
          .locator(".tree-node-content", { hasText: name })
          .first()
          .locator(".tree-expand-btn")
          .click();
      }
      await waitFor(app, ".tree-node-name:text-is('Sub plan')");
    },
  },
  {
    name: "sidebar rename",
    enter: async (app) => {
      await app.page.locator(".tree-node-name:text-is('Loose note')").dblclick();
      await waitFor(app, ".tree-node-edit-input");
    },
  },
  {
    name: "sidebar delete question",
    hovers: true,
    enter: async (app) => {
      await app.page.keyboard.press("Escape");
      await app.page.locator(".tree-node-edit-input").waitFor({ state: "detached" });
      const row = app.page.locator(".tree-node-content", { hasText: "Home" });
      await row.hover();
      await row.locator(".tree-action-btn.delete").click();
      await waitFor(app, ".confirm-dialog");
    },
  },
  {
    name: "editor",
    allThemes: true,
    hovers: true,
    enter: async (app) => {
      await app.page.locator(".confirm-btn.cancel").click();
      await app.page.locator(".tree-node-name:text-is('Plans')").click();
      await waitFor(app, ".editor-content .ProseMirror");
      await app.page.evaluate((html) => {
        const dom = document.querySelector(".editor-content .ProseMirror") as unknown as {
          editor: { commands: { setContent(content: string, options?: unknown): boolean } };
        };
        dom.editor.commands.setContent(html, { emitUpdate: true });
      }, RICH_PAGE);
      await app.page.locator(".editor-content p", { hasText: "Last line" }).click();
      await waitFor(app, ".editor-content table");
    },
  },
  {
    name: "editor table controls",
    hovers: true,
    enter: async (app) => {
      await app.page.locator(".editor-content td", { hasText: "Cell 1" }).click();
      await waitFor(app, ".table-controls-button");
    },
  },
  ...(["Font", "Text Color", "Highlight Color", "Date"] as const).map((menu): Screen => ({
    name: `toolbar menu ${menu}`,
    hovers: true,
    enter: async (app) => {
      const button =
        menu === "Font"
          ? app.page.locator(".toolbar-dropdown > .toolbar-button", { hasText: "Font" })
          : app.page.locator(`.toolbar-dropdown > .toolbar-button[title='${menu}']`);
      // Closes the menu before (a click outside) and opens this one.
      await app.page.locator(".editor-content p", { hasText: "Last line" }).click();
      await button.click();
      await waitFor(app, ".toolbar-dropdown .dropdown-menu, .toolbar-dropdown .date-dropdown-menu");
    },
  })),
  {
    name: "url dialog",
    hovers: true,
    enter: async (app) => {
      await app.page.locator(".editor-content p", { hasText: "Last line" }).click();
      await app.page.locator(".toolbar-button[title='Link']").click();
      await waitFor(app, ".modal-dialog");
    },
  },
  {
    name: "slash menu",
    hovers: true,
    enter: async (app) => {
      await app.page.locator(".modal-btn.cancel").click();
      await app.page.locator(".modal-dialog").waitFor({ state: "detached" });
      await app.page.locator(".editor-content p", { hasText: "Last line" }).click();
      await app.page.keyboard.press("End");
      await app.page.keyboard.type(" /");
      await waitFor(app, ".slash-commands-menu .slash-command-item");
    },
  },
  {
    name: "slash submenu",
    enter: async (app) => {
      await app.page.keyboard.type("da");
      await app.page.locator(".slash-command-item").filter({ hasText: "Date" }).waitFor();
      await app.page.keyboard.press("Enter");
      await waitFor(app, ".slash-command-submenu-header");
    },
  },
  {
    name: "editor wide",
    enter: async (app) => {
      await app.page.keyboard.press("Escape");
      await app.page.keyboard.press("Escape");
      await app.page.locator(".slash-commands-menu").waitFor({ state: "detached" });
      await app.page.locator(".width-toggle-button").click();
      await waitFor(app, ".editor-container-inner.wide");
    },
  },
  {
    name: "search",
    hovers: true,
    enter: async (app) => {
      await app.page.locator(".sidebar-search-btn").click();
      await app.page.locator(".search-input").fill("Pla");
      await waitFor(app, ".search-result-item");
    },
  },
  {
    name: "search without results",
    enter: async (app) => {
      await app.page.locator(".search-input").fill("nothing like this");
      await waitFor(app, ".search-empty");
    },
  },
  {
    name: "settings",
    hovers: true,
    enter: async (app) => {
      await app.page.keyboard.press("Escape");
      await app.page.locator(".search-modal").waitFor({ state: "detached" });
      await app.page.locator(".sidebar-settings-btn").click();
      await waitFor(app, ".settings-modal");
    },
  },
  {
    name: "todo list",
    allThemes: true,
    hovers: true,
    enter: async (app) => {
      await app.page.locator(".settings-close-btn").click();
      await app.page.locator(".settings-modal").waitFor({ state: "detached" });
      await app.page.locator(".sidebar-menu-btn").click();
      await waitFor(app, ".todo-item");
      await app.page.locator(".todo-new-input").fill("Typed #tag");
      await app.page.locator(".todo-tag-input").fill("chip");
      await app.page.locator(".todo-tag-input").press("Enter");
      await waitFor(app, ".todo-tag-chip");
    },
  },
  {
    name: "todo list filtered",
    hovers: true,
    enter: async (app) => {
      await app.page.locator(".todo-filter-btn", { hasText: "All" }).click();
      await app.page.locator(".todo-tag-filter-btn:text-is('work')").click();
      await waitFor(app, ".todo-tag-filter-btn.is-active:text-is('work')");
    },
  },
  {
    name: "todo edits",
    enter: async (app) => {
      await app.page.locator(".todo-tag-filter-btn:text-is('All')").click();
      await app.page.locator(".todo-item-title:text-is('Due today')").dblclick();
      await waitFor(app, ".todo-edit-input");
    },
  },
  {
    name: "todo empty",
    enter: async (app) => {
      await app.page.keyboard.press("Escape");
      await app.page.locator(".todo-edit-input").waitFor({ state: "detached" });
      await app.page.locator(".todo-filter-btn", { hasText: "Today" }).click();
      await app.page.locator(".todo-item-title:text-is('Due today')").waitFor();
      await app.page.locator(".todo-filter-btn", { hasText: "Completed" }).click();
      await app.page.locator(".todo-item-title:text-is('Finished')").waitFor();
      await app.page.locator(".todo-clear-btn").click();
      await waitFor(app, ".todo-empty");
    },
  },
];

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
