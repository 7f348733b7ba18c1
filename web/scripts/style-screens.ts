// The screens the style comparison (compare-styles.ts) walks through, in order, each entered
// from the one before: the themes they are read in, the data they are seeded with, and the way
// into each.
import type { AppSession } from "../e2e/harness";
import type { Page, Workspace } from "../src/store/types";

export const THEMES = [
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

export const screens: Screen[] = [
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
