import { act, fireEvent, render, screen } from "@testing-library/react";
import type { Editor } from "@tiptap/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAppStore } from "../../store";
import { doc, paragraph as p, typeText } from "../../../tests/editorTesting";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { page } from "../../../tests/records";
import { PageEditor } from "./PageEditor";

beforeEach(() => {
  resetStore();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
});

function editorOf(container: HTMLElement): Editor {
  const dom = container.querySelector(".ProseMirror") as (HTMLElement & { editor: Editor }) | null;
  return dom?.editor as Editor;
}

/** Mounts the editor with fixed properties and records every change it reports. */
function mount(content: string, title = "Page") {
  const onChange = vi.fn<(content: string) => void>();
  const onTitleChange = vi.fn<(title: string) => void>();
  const view = render(
    <PageEditor
      content={content}
      title={title}
      onChange={onChange}
      onTitleChange={onTitleChange}
    />,
  );
  const editor = editorOf(view.container);
  const rerender = (next: { content?: string; title?: string }) =>
    view.rerender(
      <PageEditor
        content={next.content ?? content}
        title={next.title ?? title}
        onChange={onChange}
        onTitleChange={onTitleChange}
      />,
    );
  return { ...view, editor, onChange, onTitleChange, rerender };
}

/**
 * Mounts the editor with the stored content and title handed over through its subscriptions,
 * as the shell does; `store` changes them as the store would.
 */
function mountSubscribed(content: string, title = "Page") {
  const stored = { content, title };
  const listeners = {
    content: new Set<(text: string) => void>(),
    title: new Set<(text: string) => void>(),
  };
  const changes = (field: keyof typeof stored) => (listener: (text: string) => void) => {
    listeners[field].add(listener);
    listener(stored[field]);
    return () => listeners[field].delete(listener);
  };
  const onChange = vi.fn<(content: string) => void>();
  const view = render(
    <PageEditor
      content={content}
      contentChanges={changes("content")}
      title={title}
      titleChanges={changes("title")}
      onChange={onChange}
      onTitleChange={vi.fn()}
    />,
  );
  const store = (field: keyof typeof stored, text: string) =>
    act(() => {
      stored[field] = text;
      for (const listener of listeners[field]) listener(text);
    });
  return { ...view, editor: editorOf(view.container), onChange, store, listeners };
}

const TABLE = `{"type":"table","content":[{"type":"tableRow","content":[{"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":[100]},"content":[${p("c")}]},{"type":"tableCell","attrs":{"colspan":1,"rowspan":1,"colwidth":null},"content":[${p("d")}]}]}]}`;

describe("saving the document", () => {
  it("opens a new page as one empty paragraph without saving; the first keystroke saves it", () => {
    const { editor, onChange } = mount("");
    expect(editor.getHTML()).toBe("<p></p>");
    expect(onChange).not.toHaveBeenCalled();
    act(() => typeText(editor, "x"));
    expect(onChange.mock.calls).toEqual([[doc(p("x"))]]);
  });

  it.each([
    ["not JSON", "plain words"],
    ["an unknown node type", `{"type":"doc","content":[{"type":"mermaid"}]}`],
    ["JSON that is no document", "[1,2]"],
  ])("keeps stored content that is %s unchanged, read-only, and says so", (_name, stored) => {
    const { container, onChange, onTitleChange } = mount(stored);
    expect(screen.getByRole("status").textContent).toBe(
      "This page's stored content cannot be shown here.It is kept unchanged, and the page is read-only.",
    );
    expect(container.querySelector(".ProseMirror")).toBeNull();
    expect(container.querySelector(".editor-toolbar")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
    // The title can still be changed; the shell saves it with the stored content as it is.
    fireEvent.change(screen.getByPlaceholderText("Untitled"), { target: { value: "T" } });
    expect(onTitleChange).toHaveBeenCalledWith("T");
  });

  it("shows a readable document that arrives from elsewhere for an unreadable page", () => {
    const { container, onChange, rerender } = mount("plain words");
    rerender({ content: doc(p("fresh")) });
    expect(screen.queryByRole("status")).toBeNull();
    const editor = editorOf(container);
    expect(editor.isEditable).toBe(true);
    act(() => typeText(editor, "!"));
    expect(onChange.mock.calls.at(-1)).toEqual([doc(p("fresh!"))]);
  });

  it("saves the appended trailing paragraph at the first transaction of a document ending in a table", () => {
    const { editor, onChange } = mount(doc(TABLE));
    expect(onChange).not.toHaveBeenCalled();
    act(() => editor.commands.setTextSelection(4));
    expect(onChange.mock.calls).toEqual([[doc(TABLE, p())]]);
  });

  it("sends five update_page commands for five letters, each with the whole record", async () => {
    const fake = installFakeTransport({ update_page: null });
    useAppStore.setState({ pages: [page("p1", { title: "Notes" })] });
    // Wired as the shell wires it: each change replaces the store's record through updatePage.
    function Shell() {
      const { pages, updatePage } = useAppStore();
      const current = pages[0]!;
      return (
        <PageEditor
          content={current.content ?? ""}
          title={current.title}
          onChange={(content) => updatePage({ ...useAppStore.getState().pages[0]!, content })}
          onTitleChange={(title) => updatePage({ ...useAppStore.getState().pages[0]!, title })}
        />
      );
    }
    const { container } = render(<Shell />);
    const editor = editorOf(container);
    for (const letter of "hello") act(() => typeText(editor, letter));
    await act(flush);
    const sent = fake.calls
      .filter((call) => call.command === "update_page")
      .map((call) => call.args);
    expect(sent.map((args) => args.content)).toEqual(
      ["h", "he", "hel", "hell", "hello"].map((text) => doc(p(text))),
    );
    expect(sent.every((args) => args.id === "p1" && args.title === "Notes")).toBe(true);
    expect(useAppStore.getState().pages[0]!.content).toBe(doc(p("hello")));
  });

  it("never applies the echo of its own change, even when the editor has moved on", () => {
    const { editor, onChange, rerender } = mount("");
    act(() => typeText(editor, "a"));
    act(() => typeText(editor, "b"));
    // The store answers late with the first of the two saves.
    rerender({ content: onChange.mock.calls[0]![0] });
    expect(editor.getText()).toBe("ab");
    expect(onChange).toHaveBeenCalledTimes(2);
  });

  it("keeps what was typed whenever the shell renders it again with a text it knows", () => {
    const first = doc(p("old"));
    const shell = (content: string) => (
      <PageEditor content={content} onChange={onChange} onTitleChange={() => {}} />
    );
    const onChange = vi.fn<(content: string) => void>();
    const view = render(shell(first));
    const editor = editorOf(view.container);
    act(() => typeText(editor, "x"));
    // The same props again, new callbacks, the opening text, or a save a few keystrokes old:
    // none of them is news, so none replaces the document.
    view.rerender(shell(first));
    view.rerender(<PageEditor content={first} onChange={vi.fn()} onTitleChange={vi.fn()} />);
    view.rerender(shell(first));
    act(() => typeText(editor, "y"));
    view.rerender(shell(onChange.mock.calls[0]![0]));
    view.rerender(shell(first));
    expect(editor.getText()).toBe("xyold");
    expect(onChange.mock.calls.at(-1)).toEqual([doc(p("xyold"))]);
  });

  it("replaces the document with content arriving from outside, and saves that change", () => {
    const { editor, onChange, rerender } = mount(doc(p("old")));
    rerender({ content: doc(p("new")) });
    expect(editor.getText()).toBe("new");
    expect(onChange.mock.calls).toEqual([[doc(p("new"))]]);
    // Outside content that is not JSON leaves the document alone.
    rerender({ content: "{broken" });
    expect(editor.getText()).toBe("new");
  });

  it("takes content from its subscription as from its property, and lets go of it when closed", () => {
    const { editor, onChange, store, listeners, unmount } = mountSubscribed(doc(p("old")));
    act(() => typeText(editor, "a"));
    act(() => typeText(editor, "b"));
    // The store hands back the editor's own saves, the latest and an older one: not news.
    store("content", onChange.mock.calls[1]![0]);
    store("content", onChange.mock.calls[0]![0]);
    expect(editor.getText()).toBe("abold");
    expect(onChange).toHaveBeenCalledTimes(2);
    store("content", doc(p("new")));
    expect(editor.getText()).toBe("new");
    expect(onChange.mock.calls.at(-1)).toEqual([doc(p("new"))]);
    unmount();
    expect(listeners.content.size + listeners.title.size).toBe(0);
  });

  it("saves a task item's check box click", () => {
    const { editor, container, onChange } = mount(
      doc(
        `{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":false},"content":[${p("t")}]}]}`,
        p(),
      ),
    );
    act(() => {
      fireEvent.click(container.querySelector('ul[data-type="taskList"] input[type="checkbox"]')!);
    });
    expect(editor.state.doc.firstChild!.firstChild!.attrs.checked).toBe(true);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("starts afresh on a new mount: no undo history survives", async () => {
    const first = mount(doc(p("a")));
    act(() => {
      first.editor.commands.setTextSelection(2);
      typeText(first.editor, "b");
    });
    expect(first.editor.can().undo()).toBe(true);
    first.unmount();
    await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
    expect(first.editor.isDestroyed).toBe(true);
    const second = mount(first.onChange.mock.calls[0]![0]);
    expect(second.editor.getText()).toBe("ab");
    expect(second.editor.can().undo()).toBe(false);
  });
});

describe("title field", () => {
  const field = () => screen.getByPlaceholderText("Untitled") as HTMLInputElement;

  it("saves at every input, including the empty title", () => {
    const { onTitleChange } = mount("", "A");
    expect(field()).toHaveClass("editor-title");
    fireEvent.change(field(), { target: { value: "AB" } });
    fireEvent.change(field(), { target: { value: "" } });
    expect(onTitleChange.mock.calls).toEqual([["AB"], [""]]);
    expect(field().value).toBe("");
  });

  it("saves once at the end of an input-method composition", () => {
    const { onTitleChange } = mount("", "");
    fireEvent.compositionStart(field());
    fireEvent.change(field(), { target: { value: "n" } });
    fireEvent.change(field(), { target: { value: "に" } });
    expect(onTitleChange).not.toHaveBeenCalled();
    expect(field().value).toBe("に");
    fireEvent.compositionEnd(field());
    expect(onTitleChange.mock.calls).toEqual([["に"]]);
  });

  it.each(["its property", "its subscription"])(
    "follows title changes from outside through %s, except during a composition",
    (through) => {
      let retitle: (title: string) => void;
      if (through === "its property") {
        const { rerender } = mount("", "One");
        retitle = (title) => rerender({ title });
      } else {
        const { store } = mountSubscribed("", "One");
        retitle = (title) => store("title", title);
      }
      retitle("Two");
      expect(field().value).toBe("Two");
      fireEvent.compositionStart(field());
      fireEvent.change(field(), { target: { value: "Twoか" } });
      retitle("Three");
      expect(field().value).toBe("Twoか");
      fireEvent.compositionEnd(field());
      retitle("Four");
      expect(field().value).toBe("Four");
    },
  );

  it("moves into the body at its start on Enter, inserting nothing", () => {
    const { editor, onTitleChange, onChange } = mount(doc(p("body text")), "T");
    act(() => editor.commands.setTextSelection(5));
    const enter = fireEvent.keyDown(field(), { key: "Enter" });
    expect(enter).toBe(false); // default action cancelled
    expect(editor.state.selection.from).toBe(1);
    expect(onTitleChange).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe("view", () => {
  it("has the top bar, title, editor area and a width toggle that is not kept", () => {
    const { container, unmount } = mount("");
    const wrapper = container.firstElementChild!;
    expect(wrapper).toHaveClass("editor-wrapper");
    expect(wrapper.children[0]).toHaveClass("editor-topbar");
    expect(wrapper.children[1]).toHaveClass("editor-container");
    const inner = container.querySelector(".editor-container-inner")!;
    expect(inner.children[0]).toHaveClass("editor-title");
    expect(inner.children[1]).toHaveClass("editor-content");
    const editable = inner.children[1]!.querySelector("[contenteditable]")!;
    expect(editable).toHaveClass("tiptap", "ProseMirror");
    expect(editable).toHaveAttribute("role", "textbox");

    const toggle = container.querySelector(".width-toggle-button")!;
    expect(toggle).toHaveAttribute("title", "Expand width");
    fireEvent.click(toggle);
    expect(inner).toHaveClass("wide");
    expect(toggle).toHaveAttribute("title", "Collapse width");
    fireEvent.click(toggle);
    expect(inner).not.toHaveClass("wide");
    fireEvent.click(toggle);
    unmount();
    const again = mount("");
    expect(again.container.querySelector(".editor-container-inner")).not.toHaveClass("wide");
  });

  it("resizes a cell dragged within 8 px of its right edge, never below 40 px, without saving", () => {
    const { container, onChange, unmount } = mount(doc(TABLE, p()));
    const cell = container.querySelector("td")!;
    cell.getBoundingClientRect = () => ({ right: 200, width: 100 }) as DOMRect;
    const area = container.querySelector(".editor-content")!;

    // Too far from the edge: no resizing.
    expect(fireEvent.mouseDown(cell, { clientX: 180 })).toBe(true);
    fireEvent.mouseMove(document, { clientX: 260 });
    expect(cell.style.width).toBe("");

    expect(fireEvent.mouseDown(cell.firstElementChild!, { clientX: 194 })).toBe(false);
    fireEvent.mouseMove(document, { clientX: 254 });
    expect(cell.style.width).toBe("160px");
    fireEvent.mouseMove(document.body, { clientX: 0 });
    expect(cell.style.width).toBe("40px");
    fireEvent.mouseUp(document);
    fireEvent.mouseMove(document, { clientX: 300 });
    expect(cell.style.width).toBe("40px");
    expect(onChange).not.toHaveBeenCalled();

    // Removed on unmount.
    fireEvent.mouseDown(cell, { clientX: 199 });
    unmount();
    expect(area.isConnected).toBe(false);
    fireEvent.mouseMove(document, { clientX: 500 });
    expect(cell.style.width).toBe("40px");
  });
});

describe("URL dialog", () => {
  function openFor(editor: Editor, type: "link" | "image", defaultValue = "") {
    act(() => {
      if (type === "link") {
        useAppStore
          .getState()
          .openLinkModal(defaultValue, { type: "toolbar", editor, action: "setLink" });
      } else {
        useAppStore.getState().openImageModal({ type: "toolbar", editor, action: "addImage" });
      }
    });
  }

  it("shows the link dialog from the store, applies the address on Enter and closes", async () => {
    const { editor, container, onChange } = mount(doc(p("word")));
    act(() => editor.commands.setTextSelection({ from: 1, to: 5 }));
    expect(container.querySelector(".modal-overlay")).toBeNull();
    openFor(editor, "link", "https://old.example");
    expect(screen.getByRole("heading", { name: "Enter URL" })).toHaveClass("modal-title");
    const input = container.querySelector<HTMLInputElement>(".modal-input")!;
    expect(input.value).toBe("https://old.example");
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, "https://old.example".length]);

    fireEvent.change(input, { target: { value: "https://a.example" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(useAppStore.getState().modalState.type).toBeNull();
    expect(container.querySelector(".modal-overlay")).toBeNull();
    expect(editor.getHTML()).toContain('href="https://a.example"');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Escape", (input: HTMLElement) => fireEvent.keyDown(input, { key: "Escape" })],
    ["the Cancel button", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
    ["the close button", () => fireEvent.click(document.querySelector(".modal-close")!)],
    ["a click on the background", () => fireEvent.click(document.querySelector(".modal-overlay")!)],
  ])("cancelling with %s changes nothing", (_name, cancel) => {
    const { editor, onChange } = mount(doc(p("word")));
    openFor(editor, "image");
    expect(screen.getByRole("heading", { name: "Image URL" })).toBeInTheDocument();
    const input = document.querySelector<HTMLInputElement>(".modal-input")!;
    fireEvent.change(input, { target: { value: "pic.png" } });
    cancel(input);
    expect(useAppStore.getState().modalState.type).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("ignores clicks inside the box and confirms with OK, text untrimmed", () => {
    const { editor } = mount(doc(p()));
    openFor(editor, "image");
    fireEvent.click(document.querySelector(".modal-dialog")!);
    expect(useAppStore.getState().modalState.isOpen).toBe(true);
    const input = document.querySelector<HTMLInputElement>(".modal-input")!;
    fireEvent.change(input, { target: { value: " https://a.example/pic.png " } });
    const footer = document.querySelector(".modal-footer")!;
    expect([...footer.querySelectorAll("button")].map((b) => [b.className, b.textContent])).toEqual(
      [
        ["modal-btn cancel", "Cancel"],
        ["modal-btn confirm", "OK"],
      ],
    );
    fireEvent.click(screen.getByRole("button", { name: "OK" }));
    expect(editor.getHTML()).toBe('<p><img src=" https://a.example/pic.png "></p>');
  });
});
