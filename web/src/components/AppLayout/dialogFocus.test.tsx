// The focus after each dialog and pop-up of the whole page (real store, real components, a fake
// command bridge): closed by any of its ways, it gives the focus back to where it was when it
// opened, with the body's selection or the field's caret; an action of the dialog that moves
// the focus on purpose keeps it there; and presses on the controls that open them take no focus.
import { act, fireEvent, render, waitFor } from "@testing-library/react";
import type { TiptapEditorHTMLElement } from "@tiptap/core";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore } from "../../store";
import { doc, paragraph as p } from "../../../tests/editorTesting";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { page } from "../../../tests/records";
import { AppLayout } from "./AppLayout";

const PAGES = [
  page("p1", { title: "First", content: doc(p("Hello world")) }),
  page("p2", { title: "Second", content: doc(p("Other")) }),
];

let transport: ReturnType<typeof installFakeTransport>;

beforeEach(() => {
  resetStore();
  const preference = { matches: false, addEventListener() {}, removeEventListener() {} };
  window.matchMedia = vi.fn(() => preference as never);
  transport = installFakeTransport({
    get_workspaces: [],
    get_pages: PAGES,
    get_all_settings: [{ key: "last_selected_page", value: "p1" }],
    get_todos: [],
    search_pages: PAGES,
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

async function showApp() {
  render(<AppLayout />);
  await waitFor(() => expect(document.querySelector(".editor-title")).toHaveValue("First"));
  await act(flush);
}

const q = <E extends Element = HTMLElement>(selector: string) => {
  const element = document.querySelector<E>(selector);
  if (!element) throw new Error(`nothing matches ${selector}`);
  return element;
};
const editor = () => q<TiptapEditorHTMLElement>(".editor-content .ProseMirror").editor!;
const active = () => document.activeElement;

/** Presses a key on what has the focus, as the keyboard would. */
const press = (key: string, modifiers: { ctrlKey?: boolean } = {}) =>
  act(() => void fireEvent.keyDown(active() ?? document.body, { key, ...modifiers }));
const click = (selector: string) => act(() => void fireEvent.click(q(selector)));

// Each dialog with the way it is opened and the ways it is closed.
type Step = () => unknown;
const DIALOGS: Record<string, { open: Step; box: string; closes: Record<string, Step> }> = {
  search: {
    open: () => press("k", { ctrlKey: true }),
    box: ".search-modal",
    closes: {
      Escape: () => press("Escape"),
      "Ctrl+K": () => press("k", { ctrlKey: true }),
      "its button": () => click(".search-close-btn"),
      "a click outside": () => click(".search-overlay"),
    },
  },
  settings: {
    open: () => click(".sidebar-settings-btn"),
    box: ".settings-modal",
    closes: {
      Escape: () => press("Escape"),
      "its button": () => click(".settings-close-btn"),
      "a click outside": () => click(".settings-overlay"),
    },
  },
  "delete confirmation": {
    open: () => click('[data-node-id="p2"] .tree-action-btn.delete'),
    box: ".confirm-dialog",
    closes: {
      Cancel: () => click(".confirm-btn.cancel"),
      "a click outside": () => click(".confirm-overlay"),
    },
  },
  "link prompt": {
    open: () => click('.editor-toolbar [title="Link"]'),
    box: ".modal-dialog",
    closes: {
      Escape: () => press("Escape"),
      Cancel: () => click(".modal-btn.cancel"),
      "its close button": () => click(".modal-close"),
      "a click outside": () => click(".modal-overlay"),
    },
  },
  "image prompt": {
    open: () => click('.editor-toolbar [title="Image"]'),
    box: ".modal-dialog",
    closes: { Escape: () => press("Escape") },
  },
};
const CASES = Object.entries(DIALOGS).flatMap(([dialog, { closes }]) =>
  Object.keys(closes).map((way) => [dialog, way] as const),
);

describe("closed any way, a dialog gives the focus back", () => {
  test.each(CASES)("%s, closed by %s: to the body, with its selection", async (dialog, way) => {
    await showApp();
    act(() => {
      editor().commands.setTextSelection(4);
      editor().view.focus();
    });
    const body = editor().view.dom;
    await DIALOGS[dialog].open();
    // The dialog has the focus as it shows, before any later event: a key typed at once is its.
    expect(q(DIALOGS[dialog].box).contains(active())).toBe(true);
    await DIALOGS[dialog].closes[way]();
    expect(document.querySelector(DIALOGS[dialog].box)).toBeNull();
    expect(active()).toBe(body);
    expect(editor().state.selection.from).toBe(4);
  });

  test.each([
    ["the title field", "search", ".editor-title"],
    ["the title field", "settings", ".editor-title"],
    ["the to-do entry", "search", ".todo-new-input"],
  ])("to %s, with its caret (%s)", async (_place, dialog, selector) => {
    await showApp();
    if (selector === ".todo-new-input") {
      act(() => useAppStore.getState().setCurrentView("todo"));
      fireEvent.change(q(selector), { target: { value: "Buy milk" } });
    }
    const field = q<HTMLInputElement>(selector);
    act(() => {
      field.focus();
      field.setSelectionRange(2, 3);
    });
    await DIALOGS[dialog].open();
    expect(active()).not.toBe(field);
    await DIALOGS[dialog].closes.Escape();
    expect(active()).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([2, 3]);
  });
});

describe("an action that moves the focus on purpose keeps it there", () => {
  test("a search result that opens another page leaves the old page's place behind", async () => {
    await showApp();
    act(() => editor().view.focus());
    await press("k", { ctrlKey: true });
    fireEvent.change(q(".search-input"), { target: { value: "Oth" } });
    await act(flush);
    await act(() => void fireEvent.click(document.querySelectorAll(".search-result-item")[1]));
    expect(q(".editor-title")).toHaveValue("Second");
    expect(active()).toBe(document.body);
  });

  test("a confirmed link leaves the focus in the body, at the link", async () => {
    await showApp();
    act(() => {
      editor().commands.setTextSelection({ from: 1, to: 6 });
      editor().view.focus();
    });
    await DIALOGS["link prompt"].open();
    fireEvent.change(q(".modal-input"), { target: { value: "https://example.com" } });
    await click(".modal-btn.confirm");
    expect(active()).toBe(editor().view.dom);
    expect(editor().getAttributes("link").href).toBe("https://example.com");
  });

  test("deleting the page that had the focus leaves it nowhere", async () => {
    await showApp();
    act(() => editor().view.focus());
    transport.on("delete_page", null);
    await click('[data-node-id="p1"] .tree-action-btn.delete');
    await act(async () => void fireEvent.click(q(".confirm-btn.delete")));
    await waitFor(() => expect(document.querySelector(".confirm-dialog")).toBeNull());
    expect(active()).toBe(document.body);
  });
});

test("a press on a control that opens a dialog or pop-up takes no focus; a field's press does", async () => {
  await showApp();
  // fireEvent answers false when a handler prevented the press's default (the focus move).
  for (const control of [
    ".sidebar-search-btn",
    ".sidebar-settings-btn",
    '[data-node-id="p1"] .tree-action-btn.delete',
    '.editor-toolbar [title="Link"]',
    '.editor-toolbar [title="Text Color"]',
  ]) {
    expect(fireEvent.mouseDown(q(control)), control).toBe(false);
  }
  expect(fireEvent.mouseDown(q(".editor-title"))).toBe(true);
});

test("while the slash menu shows, a press beside it on a place that takes no focus keeps it in the body", async () => {
  await showApp();
  act(() => {
    editor().commands.setTextSelection(12);
    editor().view.focus();
  });
  const blank = q(".editor-topbar");
  expect(fireEvent.mouseDown(blank)).toBe(true); // no menu: an ordinary press
  await act(async () => void editor().commands.insertContent(" /"));
  await waitFor(() => expect(document.querySelector(".slash-commands-menu")).not.toBeNull());
  expect(fireEvent.mouseDown(blank)).toBe(false);
  // That press hid the menu; presses are ordinary again.
  expect(fireEvent.mouseDown(blank)).toBe(true);
});
