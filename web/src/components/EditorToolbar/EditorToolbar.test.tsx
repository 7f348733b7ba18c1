import type { Editor, JSONContent } from "@tiptap/core";
import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { CLOSED_MODAL, useAppStore } from "../../store";
import { EditorToolbar } from "./EditorToolbar";
import { mountEditor } from "../../../tests/mountEditor";

function mountToolbar(content = "<p>hello world</p>") {
  const mounted = mountEditor(content, (editor) => <EditorToolbar editor={editor} />);
  return mounted;
}

function press(title: string) {
  act(() => {
    fireEvent.click(screen.getByTitle(title));
  });
}

function select(editor: Editor, from: number, to = from) {
  act(() => {
    editor.commands.setTextSelection({ from, to });
  });
}

/** Every node type name in the document, depth first. */
function nodeTypes(doc: JSONContent): string[] {
  return [doc.type ?? "", ...(doc.content ?? []).flatMap(nodeTypes)];
}

beforeEach(() => useAppStore.setState({ modalState: CLOSED_MODAL }));

describe("command buttons", () => {
  test.each<[title: string, holds: (editor: Editor) => boolean, hasActiveRule: boolean]>([
    ["Bold (Ctrl+B)", (e) => e.isActive("bold"), true],
    ["Italic (Ctrl+I)", (e) => e.isActive("italic"), true],
    ["Strikethrough", (e) => e.isActive("strike"), true],
    ["Underline (Ctrl+U)", (e) => e.isActive("underline"), true],
    ["Align Left", (e) => e.isActive({ textAlign: "left" }), true],
    ["Align Center", (e) => e.isActive({ textAlign: "center" }), true],
    ["Align Right", (e) => e.isActive({ textAlign: "right" }), true],
    ["Heading 1", (e) => e.isActive("heading", { level: 1 }), true],
    ["Heading 2", (e) => e.isActive("heading", { level: 2 }), true],
    ["Heading 3", (e) => e.isActive("heading", { level: 3 }), true],
    ["Bullet List", (e) => e.isActive("bulletList"), true],
    ["Numbered List", (e) => e.isActive("orderedList"), true],
    ["Checklist", (e) => e.isActive("taskList"), true],
    ["Quote", (e) => e.isActive("blockquote"), true],
    ["Divider", (e) => nodeTypes(e.getJSON()).includes("horizontalRule"), false],
    ["Code Block", (e) => e.isActive("codeBlock"), true],
    ["Table", (e) => nodeTypes(e.getJSON()).includes("table"), false],
  ])("%s runs its command and shows its state", (title, holds, hasActiveRule) => {
    const { editor } = mountToolbar();
    select(editor, 1, 6);
    expect(holds(editor)).toBe(false);
    expect(screen.getByTitle(title)).not.toHaveClass("is-active");

    press(title);

    expect(holds(editor)).toBe(true);
    expect(screen.getByTitle(title).classList.contains("is-active")).toBe(hasActiveRule);
  });

  test("no alignment shows as active on text that was never aligned", () => {
    mountToolbar();
    for (const title of ["Align Left", "Align Center", "Align Right"]) {
      expect(screen.getByTitle(title)).not.toHaveClass("is-active");
    }
  });

  test("Bold on an empty selection is active at once and leaves with the cursor", () => {
    const { editor } = mountToolbar("<p><strong>bold</strong> plain</p>");
    select(editor, 8);
    press("Bold (Ctrl+B)");
    expect(screen.getByTitle("Bold (Ctrl+B)")).toHaveClass("is-active");

    select(editor, 3);
    expect(screen.getByTitle("Bold (Ctrl+B)")).toHaveClass("is-active");
    select(editor, 9);
    expect(screen.getByTitle("Bold (Ctrl+B)")).not.toHaveClass("is-active");
  });

  test("the table has three rows of three cells, the first of header cells", () => {
    const { editor } = mountToolbar("<p></p>");
    press("Table");
    const doc: JSONContent = editor.getJSON();
    const table = doc.content?.find((node) => node.type === "table");
    const rows = table?.content ?? [];
    expect(rows.map((row) => row.content?.map((cell) => cell.type))).toEqual([
      ["tableHeader", "tableHeader", "tableHeader"],
      ["tableCell", "tableCell", "tableCell"],
      ["tableCell", "tableCell", "tableCell"],
    ]);
  });
});

describe("dropdowns", () => {
  function openMenu(label: string) {
    const button =
      label === "Font" ? screen.getByRole("button", { name: "Font" }) : screen.getByTitle(label);
    act(() => {
      fireEvent.click(button);
    });
  }

  test("a menu opens 4 px above its button, left-aligned with it", () => {
    mountToolbar();
    const wrapper = screen.getByTitle("Date").parentElement!;
    vi.spyOn(wrapper, "getBoundingClientRect").mockReturnValue(new DOMRect(120, 700, 32, 32));
    openMenu("Date");
    const menu = document.querySelector<HTMLElement>(".date-dropdown-menu")!;
    expect(menu.style.left).toBe("120px");
    expect(menu.style.bottom).toBe(`${window.innerHeight - 700 + 4}px`);
  });

  test("several menus stay open together; each closes on its own button or choice", () => {
    mountToolbar();
    openMenu("Font");
    openMenu("Text Color");
    expect(document.querySelectorAll(".dropdown-menu")).toHaveLength(2);

    openMenu("Font");
    expect(document.querySelector(".color-grid")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Georgia" })).not.toBeInTheDocument();

    act(() => {
      fireEvent.click(screen.getByTitle("#d9453f"));
    });
    expect(document.querySelector(".dropdown-menu")).not.toBeInTheDocument();
  });

  test("fonts set and remove the font family", () => {
    const { editor } = mountToolbar();
    select(editor, 1, 6);
    openMenu("Font");
    act(() => {
      fireEvent.click(screen.getByRole("button", { name: "Georgia" }));
    });
    expect(editor.getAttributes("textStyle").fontFamily).toBe("Georgia");

    openMenu("Font");
    act(() => {
      fireEvent.click(screen.getByRole("button", { name: "Default" }));
    });
    expect(editor.getAttributes("textStyle").fontFamily).toBeUndefined();
  });

  test("text colour sets the colour", () => {
    const { editor } = mountToolbar();
    select(editor, 1, 6);
    openMenu("Text Color");
    act(() => {
      fireEvent.click(screen.getByTitle("#3d85c6"));
    });
    expect(editor.getAttributes("textStyle").color).toBe("#3d85c6");
  });

  test("highlight sets a colour, and None removes the mark rather than colouring it", () => {
    const { editor } = mountToolbar();
    select(editor, 1, 6);
    openMenu("Highlight Color");
    act(() => {
      fireEvent.click(screen.getByTitle("#ffd966"));
    });
    expect(editor.getAttributes("highlight").color).toBe("#ffd966");

    openMenu("Highlight Color");
    const none = screen.getByTitle("None");
    expect(none.style.backgroundColor).toBe("rgb(255, 255, 255)");
    act(() => {
      fireEvent.click(none);
    });
    expect(editor.isActive("highlight")).toBe(false);
    expect(JSON.stringify(editor.getJSON())).not.toContain("transparent");
  });

  test("a date is the one of the moment of the choice, in place of the selection", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(new Date(2025, 0, 31, 12));
      const { editor } = mountToolbar("<p>on x</p>");
      select(editor, 4, 5);
      openMenu("Date");
      expect(screen.getByRole("button", { name: "January 31, 2025" })).toBeInTheDocument();

      vi.setSystemTime(new Date(2025, 1, 2, 12));
      act(() => {
        fireEvent.click(document.querySelectorAll(".date-format-button")[1]!);
      });
      expect(editor.getText()).toBe("on 2 February 2025");
      expect(document.querySelector(".date-dropdown-menu")).not.toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("address dialogs", () => {
  test.each([
    [
      "inside a link, with its address",
      '<p><a href="https://example.com/a">link</a> text</p>',
      3,
      "https://example.com/a",
    ],
    ["on plain text, empty", '<p><a href="https://example.com/a">link</a> text</p>', 8, ""],
  ])("Link opens the link dialog %s", (_name, content, cursor, expected) => {
    const { editor } = mountToolbar(content);
    select(editor, cursor);
    press("Link");
    // Compared field by field: a failing match would try to print the whole editor.
    const { type, isOpen, defaultValue, context } = useAppStore.getState().modalState;
    expect({ type, isOpen, defaultValue }).toEqual({
      type: "link",
      isOpen: true,
      defaultValue: expected,
    });
    expect(context?.editor === editor).toBe(true);
    expect({ ...context, editor: undefined }).toEqual({
      type: "toolbar",
      action: "setLink",
      editor: undefined,
    });
  });

  test("Image opens the image dialog", () => {
    const { editor } = mountToolbar();
    press("Image");
    const { type, isOpen, defaultValue, context } = useAppStore.getState().modalState;
    expect({ type, isOpen, defaultValue }).toEqual({
      type: "image",
      isOpen: true,
      defaultValue: "",
    });
    expect(context?.editor === editor).toBe(true);
    expect({ ...context, editor: undefined }).toEqual({
      type: "toolbar",
      action: "addImage",
      editor: undefined,
    });
  });
});

test("controls stand in order with dividers between the groups", () => {
  mountToolbar();
  const toolbar = document.querySelector(".editor-toolbar")!;
  const sequence = Array.from(toolbar.children).map((child) =>
    child.classList.contains("toolbar-divider")
      ? "|"
      : ((child.querySelector("button") ?? child).getAttribute("title") ?? child.textContent),
  );
  expect(sequence).toEqual([
    "Font",
    "|",
    "Bold (Ctrl+B)",
    "Italic (Ctrl+I)",
    "Strikethrough",
    "Underline (Ctrl+U)",
    "|",
    "Text Color",
    "Highlight Color",
    "|",
    "Align Left",
    "Align Center",
    "Align Right",
    "|",
    "Heading 1",
    "Heading 2",
    "Heading 3",
    "|",
    "Bullet List",
    "Numbered List",
    "Checklist",
    "|",
    "Quote",
    "Divider",
    "Code Block",
    "|",
    "Link",
    "Image",
    "Table",
    "Date",
  ]);
});
