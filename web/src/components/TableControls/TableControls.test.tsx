import type { Editor, JSONContent } from "@tiptap/core";
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { mountEditor } from "../../../tests/mountEditor";
import { TableControls } from "./TableControls";

const headerFirst =
  "<table><tr><th><p>h1</p></th><th><p>h2</p></th></tr>" +
  "<tr><td><p>a1</p></td><td><p>a2</p></td></tr></table><p>after</p>";
const headerColumn =
  "<table><tr><th><p>h1</p></th><td><p>b1</p></td></tr>" +
  "<tr><th><p>h2</p></th><td><p>b2</p></td></tr></table><p>after</p>";

/** Mounts the controls and puts the cursor into the text `word`, then lets them place. */
async function mountIn(content: string, word: string) {
  vi.useFakeTimers();
  const mounted = mountEditor(content, (editor) => <TableControls editor={editor} />);
  await moveTo(mounted.editor, word);
  return mounted.editor;
}

async function moveTo(editor: Editor, word: string) {
  let position = -1;
  editor.state.doc.descendants((node, pos) => {
    if (position < 0 && node.isText && node.text === word) position = pos + 1;
  });
  if (position < 0) throw new Error(`no text ${word}`);
  act(() => {
    editor.commands.setTextSelection(position);
  });
  await act(async () => {
    vi.runOnlyPendingTimers();
  });
}

function click(element: Element) {
  act(() => {
    fireEvent.click(element);
  });
}

function openSubmenu(entry: "Insert Column" | "Insert Row") {
  click(screen.getByTitle("Table controls menu"));
  click(screen.getByText(entry));
}

function rows(editor: Editor): string[][] {
  const doc: JSONContent = editor.getJSON();
  const table = doc.content?.find((node) => node.type === "table");
  const text = (node: JSONContent): string => node.text ?? (node.content ?? []).map(text).join("");
  return (table?.content ?? []).map((row) => (row.content ?? []).map(text));
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("header row", () => {
  test.each([
    ["refused in a row of header cells", headerFirst, "h2", true],
    ["allowed in a row of data cells", headerFirst, "a1", false],
    ["allowed beside a first column of header cells", headerColumn, "h1", false],
  ])("Insert Above is %s", async (_name, content, word, refused) => {
    const editor = await mountIn(content, word);
    openSubmenu("Insert Row");
    const above = screen.getByText("Insert Above");
    expect(above.classList.contains("disabled")).toBe(refused);

    const before = rows(editor).length;
    click(above);
    expect(rows(editor).length).toBe(refused ? before : before + 1);
    // A refused entry leaves the menu open; an action closes it.
    expect(document.querySelector(".table-controls-menu") !== null).toBe(refused);
  });

  test("Insert Below in a header row adds a data row under it", async () => {
    const editor = await mountIn(headerFirst, "h1");
    openSubmenu("Insert Row");
    click(screen.getByText("Insert Below"));
    expect(rows(editor)).toEqual([
      ["h1", "h2"],
      ["", ""],
      ["a1", "a2"],
    ]);
  });
});

test("the control stands at its cell's top right and follows it on scroll", async () => {
  vi.useFakeTimers();
  let box = new DOMRect(100, 50, 200, 30);
  const rect = vi
    .spyOn(HTMLTableCellElement.prototype, "getBoundingClientRect")
    .mockImplementation(() => box);
  const { editor } = mountEditor(headerFirst, (e) => <TableControls editor={e} />);
  expect(document.querySelector(".table-controls-container")).toBeNull();

  await moveTo(editor, "a1");
  const container = document.querySelector<HTMLElement>(".table-controls-container")!;
  expect([container.style.top, container.style.left]).toEqual(["52px", "272px"]);

  box = new DOMRect(100, -10, 200, 30);
  act(() => {
    document.querySelector(".editor-container")!.dispatchEvent(new Event("scroll"));
  });
  expect([container.style.top, container.style.left]).toEqual(["-8px", "272px"]);
  rect.mockRestore();
});

test("a document that opens with the cursor in a table shows the control at once", async () => {
  vi.useFakeTimers();
  mountEditor(headerFirst, (editor) => <TableControls editor={editor} />);
  await act(async () => {
    vi.runOnlyPendingTimers();
  });
  expect(document.querySelector(".table-controls-button")).not.toBeNull();
});

describe("menu", () => {
  test("the button closes the menu with its submenu; reopening shows no submenu", async () => {
    await mountIn(headerFirst, "a1");
    openSubmenu("Insert Row");
    expect(document.querySelector(".table-controls-submenu")).not.toBeNull();
    click(screen.getByTitle("Table controls menu"));
    expect(document.querySelector(".table-controls-menu")).toBeNull();
    click(screen.getByTitle("Table controls menu"));
    expect(document.querySelector(".table-controls-menu")).not.toBeNull();
    expect(document.querySelector(".table-controls-submenu")).toBeNull();
  });

  test("pointing at Delete Row closes the open submenu, Delete Table does not", async () => {
    await mountIn(headerFirst, "a1");
    openSubmenu("Insert Column");
    act(() => {
      fireEvent.mouseEnter(screen.getByText("Delete Table"));
    });
    expect(screen.getByText("Insert Left")).toBeInTheDocument();
    act(() => {
      fireEvent.mouseEnter(screen.getByText("Delete Row"));
    });
    expect(screen.queryByText("Insert Left")).toBeNull();
  });

  test("a click outside closes the menu and leaves the control", async () => {
    const editor = await mountIn(headerFirst, "a1");
    click(screen.getByTitle("Table controls menu"));
    click(editor.view.dom);
    expect(document.querySelector(".table-controls-menu")).toBeNull();
    expect(document.querySelector(".table-controls-button")).not.toBeNull();
  });

  test.each([
    [
      "Insert Column",
      "Insert Left",
      [
        ["", "h1", "h2"],
        ["", "a1", "a2"],
      ],
    ],
    [
      "Insert Column",
      "Insert Right",
      [
        ["h1", "", "h2"],
        ["a1", "", "a2"],
      ],
    ],
    ["", "Delete Column", [["h2"], ["a2"]]],
    ["", "Delete Row", [["h1", "h2"]]],
  ] as const)("%s %s in the first cell of the data row", async (submenu, entry, expected) => {
    const editor = await mountIn(headerFirst, "a1");
    if (submenu) openSubmenu(submenu);
    else click(screen.getByTitle("Table controls menu"));
    click(screen.getByText(entry));
    expect(rows(editor)).toEqual(expected);
    expect(document.querySelector(".table-controls-menu")).toBeNull();
  });

  test("Delete Table removes the table and the control", async () => {
    const editor = await mountIn(headerFirst, "a2");
    click(screen.getByTitle("Table controls menu"));
    click(screen.getByText("Delete Table"));
    expect(editor.getJSON().content?.map((node) => node.type)).toEqual(["paragraph"]);
    await act(async () => {
      vi.runOnlyPendingTimers();
    });
    expect(document.querySelector(".table-controls-container")).toBeNull();
  });
});
