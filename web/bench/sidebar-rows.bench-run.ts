// @vitest-environment jsdom
// Rows of the sidebar tree drawn again for the tree's busiest changes, on a tree of 10,000
// pages with every node open: a selection change, each keystroke of a rename, each move of the
// drop indicator during a drag, and closing and opening a node. A row is counted when its icon is drawn, which every
// row does once per drawing. Times are jsdom's, only a rough guide to a browser's.
// Run on demand:
//   cd web && npx vitest run --config bench/vitest.config.ts bench/sidebar-rows.bench-run.ts
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { createElement } from "react";
import { afterAll, expect, test, vi } from "vitest";
import { installFakeTransport, resetStore } from "../tests/fakeTransport";
import { page, workspace } from "../tests/records";
import { useAppStore, type Page } from "../src/store";
import { Sidebar } from "../src/components/Sidebar";

const counter = vi.hoisted(() => ({ rows: 0 }));
vi.mock("lucide-react", async (original) => {
  const icons = await original<typeof import("lucide-react")>();
  const counted = (Icon: typeof icons.FileText) =>
    function CountedIcon(props: Parameters<typeof Icon>[0]) {
      counter.rows++;
      return createElement(Icon, props);
    };
  return { ...icons, FileText: counted(icons.FileText), Folder: counted(icons.Folder) };
});

// 10 workspaces, each with 10 pages of 99 sub-pages: 10,000 pages, 10,010 rows.
const WORKSPACES = 10;
const ROOT_PAGES = 10;
const SUB_PAGES = 99;

function records() {
  const workspaces = Array.from({ length: WORKSPACES }, (_, w) =>
    workspace(`w${w}`, { name: `Workspace ${w}`, position: w }),
  );
  const pages: Page[] = [];
  const open: string[] = workspaces.map((w) => w.id);
  for (let w = 0; w < WORKSPACES; w++) {
    for (let r = 0; r < ROOT_PAGES; r++) {
      const root = `w${w}-p${r}`;
      pages.push(page(root, { workspace_id: `w${w}`, position: r }));
      open.push(root);
      for (let s = 0; s < SUB_PAGES; s++) {
        pages.push(page(`${root}-s${s}`, { parent_page_id: root, position: s }));
      }
    }
  }
  return { workspaces, pages, settings: [{ key: "expanded_nodes", value: JSON.stringify(open) }] };
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-node-id="${id}"]`)!;
const figures: string[] = [];

/** Runs `step` and notes the rows it drew and the time it took. */
function measure(name: string, step: () => void): number {
  counter.rows = 0;
  const start = performance.now();
  act(step);
  const ms = performance.now() - start;
  figures.push(`${name.padEnd(44)} ${String(counter.rows).padStart(6)} rows ${ms.toFixed(1)} ms`);
  return counter.rows;
}

afterAll(() => {
  cleanup();
  console.log(["", "Sidebar rows drawn, 10,000 pages, all open:", ...figures].join("\n"));
});

test("rows drawn per change on a 10,000-page tree", () => {
  resetStore();
  installFakeTransport({ get_app_version: "1.0.0" });
  vi.stubGlobal("DragEvent", class DragEvent extends MouseEvent {});
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(
    new DOMRect(0, 100, 200, 40),
  );
  act(() => useAppStore.setState(records()));
  const drawn = measure("first drawing", () => void render(createElement(Sidebar)));
  expect(drawn).toBe(WORKSPACES * (1 + ROOT_PAGES * (1 + SUB_PAGES)));

  // Elements are looked up before each step: jsdom's selectors over 10,000 rows are slow.
  const label = (id: string) => row(id).querySelector(".tree-node-name")!;
  const click = (element: Element) => () => fireEvent.click(element);
  let target = label("w3-p4-s50");
  measure("select a page", click(target));
  target = label("w7-p1-s2");
  measure("select another page", click(target));

  target = label("w5-p5-s5");
  measure("start a rename", () => fireEvent.doubleClick(target));
  const input = document.querySelector<HTMLInputElement>(".tree-node-edit-input")!;
  for (const text of ["x", "xy", "xyz"]) {
    measure(`rename keystroke (${text})`, () =>
      fireEvent.change(input, { target: { value: text } }),
    );
  }
  measure("cancel the rename", () => fireEvent.keyDown(input, { key: "Escape" }));

  const transfer = { setData: () => {}, effectAllowed: "none", dropEffect: "none" };
  const at = (y: number) => ({ clientY: 100 + y, dataTransfer: transfer });
  const [dragged, first, next] = ["w2-p2-s2", "w2-p2-s10", "w2-p2-s11"].map((id) => row(id));
  measure("drag start", () => fireEvent.dragStart(dragged!, at(20)));
  measure("indicator onto a row", () => fireEvent.dragOver(first!, at(20)));
  measure("indicator to the next row", () => fireEvent.dragOver(next!, at(20)));
  measure("indicator within a row (inside to below)", () => fireEvent.dragOver(next!, at(35)));
  measure("same place again", () => fireEvent.dragOver(next!, at(36)));
  measure("drag end", () => fireEvent.dragEnd(dragged!));

  target = row("w4-p4").querySelector(".tree-expand-btn")!;
  measure("close a page of 99 sub-pages", click(target));
  measure("open it again", click(target));
});
