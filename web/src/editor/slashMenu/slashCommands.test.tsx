import type { Editor, JSONContent } from "@tiptap/core";
import { act, cleanup, fireEvent, waitFor } from "@testing-library/react";
import { SuggestionPluginKey } from "@tiptap/suggestion";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { mountEditor } from "../../../tests/mountEditor";
import { CLOSED_MODAL, useAppStore } from "../../store";
import { filterSlashCommandItems, slashCommandItems } from "./slashCommandItems";

const titles = (query: string) => filterSlashCommandItems(query).map((item) => item.title);

describe("filtering", () => {
  test.each([
    ["", slashCommandItems.slice(0, 10).map((item) => item.title)],
    ["d", ["Divider", "Date"]],
    ["D", ["Divider", "Date"]],
    ["c", ["Checklist", "Code Block"]],
    ["h", ["Heading 1", "Heading 2", "Heading 3"]],
    ["heading", ["Heading 1", "Heading 2", "Heading 3"]],
    ["i", ["Image"]],
    ["l", ["Link"]],
    ["xyz", []],
    // The second word of a title is never reached: the query holds no space.
    ["list", []],
  ])("/%s", (query, expected) => {
    expect(titles(query)).toEqual(expected);
  });
});

// --- the menu in a real editor ---------------------------------------------------------------

function menu(): HTMLElement | null {
  return document.querySelector(".slash-commands-menu");
}

function shownTitles(): string[] {
  return Array.from(document.querySelectorAll(".slash-command-title")).map((t) => t.textContent!);
}

function selectedTitle(): string | null {
  return (
    document.querySelector(".slash-command-item.is-selected .slash-command-title")?.textContent ??
    null
  );
}

function popupVisible(): boolean {
  const box = menu()?.closest<HTMLElement>("[data-tippy-root]");
  return !!box && box.style.visibility !== "hidden";
}

/** Types text at the cursor as one input transaction, as the keyboard would. */
async function type(editor: Editor, text: string) {
  await act(async () => {
    editor.commands.insertContent(text);
  });
}

/** Presses a key in the editor; true when some handler took it (default prevented). */
async function key(editor: Editor, name: string): Promise<boolean> {
  let taken = false;
  await act(async () => {
    taken = !fireEvent.keyDown(editor.view.dom, { key: name });
  });
  return taken;
}

function suggestionActive(editor: Editor): boolean {
  return !!(SuggestionPluginKey.getState(editor.state) as { active: boolean } | undefined)?.active;
}

function mountAtEnd(content = "<p></p>") {
  const mounted = mountEditor(content);
  act(() => {
    mounted.editor.commands.focus("end");
  });
  return mounted.editor;
}

beforeEach(() => useAppStore.setState({ modalState: CLOSED_MODAL }));
afterEach(() => {
  cleanup();
  document.querySelectorAll("[data-tippy-root]").forEach((element) => element.remove());
});

describe("activation", () => {
  test.each([
    ["at the start of an empty paragraph", "<p></p>", "/", true],
    ["after a space", "<p>see</p>", " /", true],
    ["directly after a letter", "<p>a</p>", "/", false],
    ["with a space after the query", "<p></p>", "/h ", false],
  ])("a slash %s", async (_name, content, typed, opens) => {
    const editor = mountAtEnd(content);
    await type(editor, typed);
    expect(suggestionActive(editor)).toBe(opens);
    expect(menu() !== null).toBe(opens);
  });

  test("an empty query lists the first ten entries with the first selected", async () => {
    const editor = mountAtEnd();
    await type(editor, "/");
    await waitFor(() => expect(shownTitles()).toHaveLength(10));
    expect(selectedTitle()).toBe("Heading 1");
    expect(popupVisible()).toBe(true);
  });

  test("the list follows the query", async () => {
    const editor = mountAtEnd();
    await type(editor, "/");
    await type(editor, "c");
    await waitFor(() => expect(shownTitles()).toEqual(["Checklist", "Code Block"]));
    await type(editor, "xyz");
    await waitFor(() =>
      expect(document.querySelector(".slash-command-empty")).toHaveTextContent("No results"),
    );
  });
});

describe("keys", () => {
  test("arrows wrap around both ends and bring the selected entry into view", async () => {
    const scrolled = vi.spyOn(Element.prototype, "scrollIntoView");
    const editor = mountAtEnd();
    await type(editor, "/h");
    await waitFor(() => expect(shownTitles()).toHaveLength(3));
    expect(await key(editor, "ArrowUp")).toBe(true);
    expect(selectedTitle()).toBe("Heading 3");
    const last = scrolled.mock.contexts.at(-1) as Element;
    expect(last.querySelector(".slash-command-title")).toHaveTextContent("Heading 3");
    expect(scrolled).toHaveBeenLastCalledWith({ block: "nearest", behavior: "smooth" });
    expect(await key(editor, "ArrowDown")).toBe(true);
    expect(selectedTitle()).toBe("Heading 1");
    await key(editor, "ArrowDown");
    expect(selectedTitle()).toBe("Heading 2");
  });

  test("Enter runs the selected entry in place of the trigger text", async () => {
    const editor = mountAtEnd("<p>intro</p><p></p>");
    await type(editor, "/h");
    await waitFor(() => expect(shownTitles()).toHaveLength(3));
    await key(editor, "ArrowDown");
    await key(editor, "Enter");
    expect(editor.getJSON().content?.[1]).toEqual({
      type: "heading",
      attrs: { textAlign: null, level: 2 },
    });
    expect(suggestionActive(editor)).toBe(false);
    await waitFor(() => expect(menu()).toBeNull());
  });

  test("Enter with no results does nothing and adds no line", async () => {
    const editor = mountAtEnd();
    await type(editor, "/xyz");
    await waitFor(() => expect(document.querySelector(".slash-command-empty")).not.toBeNull());
    expect(await key(editor, "Enter")).toBe(true);
    expect(editor.getText()).toBe("/xyz");
    expect(editor.getJSON().content).toHaveLength(1);
  });

  test("Escape hides the pop-up; then keys go to the editor", async () => {
    const editor = mountAtEnd();
    await type(editor, "/");
    await waitFor(() => expect(shownTitles()).toHaveLength(10));
    expect(await key(editor, "Escape")).toBe(true);
    expect(popupVisible()).toBe(false);
    expect(suggestionActive(editor)).toBe(true);

    await type(editor, "q");
    expect(popupVisible()).toBe(false);
    expect(await key(editor, "ArrowDown")).toBe(false);
    await key(editor, "Enter");
    expect(editor.getJSON().content).toHaveLength(2);
    expect(suggestionActive(editor)).toBe(false);
  });
});

describe("Date submenu", () => {
  afterEach(() => vi.useRealTimers());

  test("opens with the five forms, leaves by Escape or its header, and inserts a date", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 0, 31, 12));
    const editor = mountAtEnd("<p>due</p><p>x</p>");
    act(() => {
      editor.commands.setTextSelection(4);
    });
    await type(editor, " /da");
    await waitFor(() => expect(shownTitles()).toEqual(["Date"]));

    await key(editor, "Enter");
    expect(document.querySelector(".slash-command-submenu-header")).toHaveTextContent("Date");
    expect(shownTitles()).toHaveLength(5);
    expect(selectedTitle()).toBe("January 31, 2025");

    expect(await key(editor, "Escape")).toBe(true);
    expect(suggestionActive(editor)).toBe(true);
    expect(shownTitles()).toEqual(["Date"]);

    await key(editor, "Enter");
    act(() => {
      fireEvent.click(document.querySelector(".slash-command-submenu-header")!);
    });
    expect(shownTitles()).toEqual(["Date"]);

    await key(editor, "Enter");
    await key(editor, "Enter");
    const doc: JSONContent = editor.getJSON();
    expect(doc.content?.[0]?.content?.[0]?.text).toBe("due January 31, 2025");
  });

  test("a further typed character returns to the filtered main list", async () => {
    const editor = mountAtEnd();
    await type(editor, "/d");
    await waitFor(() => expect(shownTitles()).toEqual(["Divider", "Date"]));
    await key(editor, "ArrowDown");
    await key(editor, "Enter");
    expect(shownTitles()).toHaveLength(5);
    await type(editor, "a");
    await waitFor(() => expect(shownTitles()).toEqual(["Date"]));
    expect(document.querySelector(".slash-command-submenu-header")).toBeNull();
  });
});

test.each([
  ["i", "image"],
  ["l", "link"],
] as const)(
  "/%s hands over to the %s dialog and leaves the menu as it is",
  async (query, type_) => {
    const editor = mountAtEnd();
    await type(editor, `/${query}`);
    await waitFor(() => expect(shownTitles()).toHaveLength(1));
    await key(editor, "Enter");

    // Compared field by field: a failing match would try to print the whole editor.
    const { type: dialog, isOpen, defaultValue, context } = useAppStore.getState().modalState;
    expect({ dialog, isOpen, defaultValue }).toEqual({
      dialog: type_,
      isOpen: true,
      defaultValue: "",
    });
    expect(context?.editor === editor).toBe(true);
    expect(context?.type).toBe("slashcommand");
    expect(context?.range).toEqual({ from: 1, to: 3 });
    expect(context?.action).toBeUndefined();
    expect(editor.getText()).toBe(`/${query}`);
    expect(menu()).not.toBeNull();
  },
);
