// The editor redraws any of its elements changed behind its back; the width that the resizing
// gives a cell must not be taken for such a change, and nothing else must hide behind it.
import { act, cleanup, fireEvent } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { attachCellResizing } from "./cellResizing";
import { mountEditor } from "../../tests/mountEditor";
import { doc, paragraph as p } from "../../tests/editorTesting";

const cell = (text: string) =>
  `{"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":null},"content":[${p(text)}]}`;
const TABLE = `{"type":"table","content":[{"type":"tableRow","content":[${cell("c")},${cell("d")}]}]}`;

const detachers: (() => void)[] = [];
afterEach(() => {
  while (detachers.length) detachers.pop()!();
  cleanup();
});

/** The page editor over one table row, its first cell dragged from 100 px to 160 px wide. */
async function resizedTable() {
  const mounted = mountEditor(JSON.parse(doc(TABLE)));
  const area = mounted.container.querySelector<HTMLElement>(".editor-content")!;
  detachers.push(attachCellResizing(area));
  const first = mounted.container.querySelector<HTMLElement>("td")!;
  first.getBoundingClientRect = () => ({ right: 200, width: 100 }) as DOMRect;
  const before = JSON.stringify(mounted.editor.getJSON());
  fireEvent.mouseDown(first, { clientX: 196 });
  fireEvent.mouseMove(document, { clientX: 256 });
  fireEvent.mouseUp(document);
  await observed();
  return { ...mounted, first, before };
}

/** Lets the editor's change observer see what was done to its elements. */
const observed = () => act(async () => {});

test("a dragged width stays on the cell after the editor has seen the change", async () => {
  const { editor, container, first, before } = await resizedTable();
  expect(container.querySelector("td")).toBe(first);
  expect(first.style.width).toBe("160px");
  expect(JSON.stringify(editor.getJSON())).toBe(before);
});

test("any other change to a resized cell is still undone by the editor", async () => {
  const { container, first } = await resizedTable();
  first.style.color = "red";
  await observed();
  expect(container.querySelector("td")?.style.color).toBe("");
});
