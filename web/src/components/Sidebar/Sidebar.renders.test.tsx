// The tree draws again only the rows that a change concerns: with thousands of pages, drawing
// every row for each keystroke of a rename or each move of the drop indicator is what the user
// would feel. A row is counted when its icon is drawn, which every row does once per drawing.
import { act, fireEvent, render } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { useAppStore, type Page } from "../../store";
import { Sidebar } from "./Sidebar";
import { page, workspace } from "../../../tests/treeRecords";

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

beforeEach(() => {
  resetStore();
  installFakeTransport({ get_app_version: "1.0.0" });
});
afterEach(() => vi.unstubAllGlobals());

/** The rows that `step` draws. */
function rowsDrawn(step: () => void): number {
  counter.rows = 0;
  act(step);
  return counter.rows;
}

const row = (id: string) => document.querySelector<HTMLElement>(`[data-node-id="${id}"]`)!;
const label = (id: string) => row(id).querySelector(".tree-node-name")!;

function renderTree() {
  act(() =>
    useAppStore.setState({
      workspaces: [workspace("w", 0), workspace("v", 1)],
      pages: [
        page("a", 0, { workspace: "w" }),
        page("a1", 0, { parent: "a" }),
        page("a2", 1, { parent: "a" }),
        page("b", 1, { workspace: "w" }),
        page("c", 0, { workspace: "v" }),
        page("r", 0),
      ],
      settings: [{ key: "expanded_nodes", value: '["w","a","v"]' }],
    }),
  );
  expect(rowsDrawn(() => void render(<Sidebar />))).toBe(8);
}

test("a selection change draws the rows that gain and lose it; a rename keystroke one row", () => {
  renderTree();
  expect(rowsDrawn(() => fireEvent.click(label("a1")))).toBe(1);
  expect(rowsDrawn(() => fireEvent.click(label("c")))).toBe(2);
  expect(row("c")).toHaveClass("is-selected");
  expect(document.querySelectorAll(".is-selected")).toHaveLength(1);

  expect(rowsDrawn(() => fireEvent.doubleClick(label("a2")))).toBe(1);
  const input = row("a2").querySelector("input")!;
  expect(rowsDrawn(() => fireEvent.change(input, { target: { value: "N" } }))).toBe(1);
  expect(rowsDrawn(() => fireEvent.change(input, { target: { value: "Ne" } }))).toBe(1);
  expect(input).toHaveValue("Ne");
  expect(rowsDrawn(() => fireEvent.keyDown(input, { key: "Escape" }))).toBe(1);
  expect(rowsDrawn(() => fireEvent.click(row("a").querySelector(".tree-expand-btn")!))).toBe(1);
});

test("a move of the drop indicator draws the rows it leaves and enters", () => {
  // jsdom has no DragEvent; rows sit at top 100 and are 40 high.
  vi.stubGlobal("DragEvent", class DragEvent extends MouseEvent {});
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue(
    new DOMRect(0, 100, 200, 40),
  );
  const transfer = { setData: vi.fn(), effectAllowed: "none", dropEffect: "none" };
  const at = (y: number) => ({ clientY: 100 + y, dataTransfer: transfer });
  renderTree();
  expect(rowsDrawn(() => fireEvent.dragStart(row("r"), at(20)))).toBe(0);
  expect(rowsDrawn(() => fireEvent.dragOver(row("a1"), at(20)))).toBe(1);
  expect(rowsDrawn(() => fireEvent.dragOver(row("c"), at(20)))).toBe(2);
  expect(rowsDrawn(() => fireEvent.dragOver(row("c"), at(35)))).toBe(1);
  expect(rowsDrawn(() => fireEvent.dragOver(row("c"), at(36)))).toBe(0);
  expect(row("c")).toHaveClass("drag-over-below");
  expect(rowsDrawn(() => fireEvent.dragEnd(row("r")))).toBe(1);
});

test("a page's new title draws its row and the rows above it; a new content draws none", () => {
  renderTree();
  const edit = (id: string, change: Partial<Page>) =>
    useAppStore.setState((state) => ({
      pages: state.pages.map((p) => (p.id === id ? { ...p, ...change } : p)),
    }));
  expect(rowsDrawn(() => edit("a1", { content: '{"type":"doc","content":[]}' }))).toBe(0);
  expect(rowsDrawn(() => edit("a1", { title: "Renamed" }))).toBe(3); // a1, a and w
  expect(label("a1")).toHaveTextContent("Renamed");
  expect(rowsDrawn(() => edit("r", { title: "" }))).toBe(1);
  expect(label("r")).toHaveTextContent("Untitled");
  // A move still redraws what it changes.
  expect(rowsDrawn(() => edit("b", { position: -1 }))).toBe(2); // b and w
  const names = [...row("w").parentElement!.querySelectorAll(".tree-node-name")];
  expect(names.map((name) => name.textContent).slice(0, 3)).toEqual(["w", "b", "a"]);
});
