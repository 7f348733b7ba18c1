// A press below the document's last block, on the editable element or on the page around the
// editor, puts the caret at the document's end in one transaction; a press above that line is
// left to the editor.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Editor, JSONContent } from "@tiptap/core";
import type { Transaction } from "@tiptap/pm/state";
import { cleanup } from "@testing-library/react";
import { mountEditor } from "../../../tests/mountEditor";
import { doc, paragraph, typeText } from "../../../tests/editorTesting";

afterEach(cleanup);

const table = `{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":null},"content":[${paragraph("c")}]}]}]}`;
const code = `{"type":"codeBlock","attrs":{"language":null},"content":[{"type":"text","text":"x = 1"}]}`;
const heading = `{"type":"heading","attrs":{"textAlign":null,"level":2},"content":[{"type":"text","text":"h"}]}`;

/** Mounts `stored` with its last block drawn with its bottom edge at y = 100. */
function mountWithLastBlockAt100(stored: string): Editor {
  const { editor } = mountEditor(JSON.parse(stored) as JSONContent);
  const { doc: current } = editor.state;
  const last = editor.view.nodeDOM(current.content.size - current.lastChild!.nodeSize) as Element;
  vi.spyOn(last, "getBoundingClientRect").mockReturnValue(new DOMRect(0, 60, 500, 40));
  return editor;
}

function press(target: Element, clientY: number, button = 0, clientX = 10): MouseEvent {
  const event = new MouseEvent("mousedown", {
    bubbles: true,
    cancelable: true,
    clientX,
    clientY,
    button,
  });
  target.dispatchEvent(event);
  return event;
}

const area = (editor: Editor) => editor.view.dom.closest(".editor-content")!;
const container = (editor: Editor) => editor.view.dom.closest(".editor-container")!;

describe("a press below the last block", () => {
  const cases: [string, string, string][] = [
    ["a table", doc(paragraph("a"), table), doc(paragraph("a"), table, paragraph("typed"))],
    ["a code block", doc(code), doc(code, paragraph("typed"))],
    ["a heading", doc(heading), doc(heading, paragraph("typed"))],
    ["a paragraph", doc(table, paragraph("a")), doc(table, paragraph("atyped"))],
    ["an empty paragraph", doc(code, paragraph()), doc(code, paragraph("typed"))],
  ];
  const targets: [string, (editor: Editor) => Element][] = [
    ["the editable element", (editor) => editor.view.dom],
    ["the editor area around it", area],
    ["the page's scrolling area", container],
  ];

  for (const [ending, stored, typed] of cases) {
    for (const [name, target] of targets) {
      it(`after ${ending}, on ${name}, puts the caret at the end in one change`, () => {
        const editor = mountWithLastBlockAt100(stored);
        const updates = vi.fn();
        editor.on("update", updates);
        const changes: Transaction[] = [];
        editor.on("transaction", ({ transaction }) => {
          if (transaction.docChanged) changes.push(transaction);
        });
        expect(press(target(editor), 120).defaultPrevented).toBe(true);
        // The paragraph comes with the caret in it, as one step to save and to undo.
        expect(changes).toHaveLength(ending.endsWith("paragraph") ? 0 : 1);
        for (const change of changes)
          expect(change.selection.from).toBe(change.doc.content.size - 1);
        expect(updates).toHaveBeenCalledTimes(changes.length);
        expect(editor.state.selection.empty).toBe(true);
        expect(editor.state.selection.from).toBe(editor.state.doc.content.size - 1);
        expect(editor.view.hasFocus()).toBe(true);
        typeText(editor, "typed");
        expect(JSON.stringify(editor.getJSON())).toBe(typed);
      });
    }
  }

  it("leaves presses above that line, with another button or on a block to the editor", () => {
    const editor = mountWithLastBlockAt100(doc(paragraph("a"), table));
    const transactions = vi.fn();
    editor.on("transaction", transactions);
    expect(press(container(editor), 80).defaultPrevented).toBe(false);
    expect(press(editor.view.dom, 80).defaultPrevented).toBe(false);
    expect(press(container(editor), 120, 2).defaultPrevented).toBe(false);
    expect(press(editor.view.dom.querySelector("td")!, 120).defaultPrevented).toBe(false);
    // The scroll bar of a page area that scrolls.
    const page = container(editor);
    Object.defineProperties(page, {
      scrollHeight: { value: 2000 },
      clientHeight: { value: 800 },
      clientWidth: { value: 1000 },
    });
    expect(press(page, 120, 0, 1005).defaultPrevented).toBe(false);
    expect(transactions).not.toHaveBeenCalled();
  });

  it("does nothing while the editor is not editable", () => {
    const editor = mountWithLastBlockAt100(doc(table));
    editor.setEditable(false);
    const before = editor.state;
    expect(press(editor.view.dom, 120).defaultPrevented).toBe(false);
    expect(editor.state).toBe(before);
  });
});
