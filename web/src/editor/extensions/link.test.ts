import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Editor } from "@tiptap/core";
import { passesLinkCheck } from "./link";
import { makePageEditor, pasteEvent, typeText } from "../../../tests/editorTesting";

let editor: Editor;
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => editor?.destroy());

/** The text and href of every linked run of the document, in order. */
function links(): [string, string][] {
  const found: [string, string][] = [];
  editor.state.doc.descendants((node) => {
    const mark = node.marks.find((m) => m.type.name === "link");
    if (node.isText && mark) found.push([node.text!, mark.attrs.href as string]);
  });
  return found;
}

describe("link check", () => {
  it.each([
    ["https://a.example/x?y#z", true],
    ["HTTP://A.EXAMPLE", true],
    ["ftp://files.example", true],
    ["mailto:me@a.example", true],
    ["tel:+123", true],
    ["sms:123", true],
    ["xmpp:me@a.example", true],
    ["example.com", true],
    ["www.example.com/path", true],
    ["/relative/path", true],
    ["#anchor", true],
    ["a+b.c-d", true],
    ["javascript:alert(1)", false],
    ["JavaScript:alert(1)", false],
    [" java\tscript:alert(1)", false],
    ["\u0001javascript:alert(1)", false],
    ["data:text/html,<b>x</b>", false],
    ["vbscript:msgbox", false],
    ["foo:bar", false],
  ])("%j passes: %s", (address, passes) => {
    expect(passesLinkCheck(address)).toBe(passes);
  });
});

describe("links made while typing and pasting", () => {
  it.each([
    [
      "a web address without scheme",
      "see www.example.com ",
      [["www.example.com", "http://www.example.com"]],
    ],
    [
      "an address with scheme",
      "go https://a.example/x ",
      [["https://a.example/x", "https://a.example/x"]],
    ],
    ["an e-mail address", "mail me@example.com ", [["me@example.com", "mailto:me@example.com"]]],
    [
      "an address in parentheses",
      "(https://a.example) ",
      [["https://a.example", "https://a.example"]],
    ],
    ["a host without dot", "localhost ", []],
    ["four numbers", "192.168.0.1 ", []],
    ["a failing scheme", "javascript:alert(1) ", []],
  ])("typing %s", (_name, text, expected) => {
    editor = makePageEditor("<p></p>");
    editor.commands.focus("end");
    typeText(editor, text);
    expect(links()).toEqual(expected);
  });

  it("does not link inside inline code", () => {
    editor = makePageEditor("<p><code>x</code></p>");
    editor.commands.setTextSelection(2);
    typeText(editor, " www.example.com ");
    expect(links()).toEqual([]);
  });

  it("extends a link over text typed at its end (inclusive mark)", () => {
    editor = makePageEditor(`<p><a href="https://a.example">ab</a></p>`);
    editor.commands.setTextSelection(3);
    typeText(editor, "cd");
    expect(links()).toEqual([["abcd", "https://a.example"]]);
  });

  it("links addresses in pasted text, and a pasted address over a selection", () => {
    editor = makePageEditor("<p>word</p><p>x</p>");
    editor.commands.setTextSelection({ from: 1, to: 5 });
    editor.view.pasteText("https://b.example", pasteEvent());
    expect(links()).toEqual([["word", "https://b.example"]]);
    editor.commands.setTextSelection(8);
    editor.view.pasteText(" and www.example.org now", pasteEvent());
    expect(links()).toEqual([
      ["word", "https://b.example"],
      ["www.example.org", "http://www.example.org"],
    ]);
  });

  it("reads a pasted link with a failing address as plain text", () => {
    editor = makePageEditor("<p></p>");
    editor.view.pasteHTML(`<p><a href="javascript:alert(1)">x</a></p>`, pasteEvent());
    expect(links()).toEqual([]);
    expect(editor.getText()).toBe("x");
  });

  it("renders a stored link whose address fails the check with an empty address", () => {
    editor = makePageEditor({
      type: "doc",
      content: [
        {
          type: "paragraph",
          content: [
            {
              type: "text",
              text: "x",
              marks: [{ type: "link", attrs: { href: "javascript:alert(1)" } }],
            },
          ],
        },
      ],
    });
    expect(editor.view.dom.querySelector("a")?.getAttribute("href")).toBe("");
  });
});

describe("opening a link", () => {
  function clickLink(button: number) {
    const anchor = editor.view.dom.querySelector("a")!;
    const event = new MouseEvent("click", { button, bubbles: true });
    anchor.firstChild!.parentElement!.dispatchEvent(event);
    return editor.view.someProp("handleClick", (handle) => handle(editor.view, 2, event));
  }

  it("opens the address with target _blank on a primary click, once", () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    editor = makePageEditor(`<p><a href="https://a.example/page">x<strong>y</strong></a></p>`);
    expect(clickLink(0)).toBe(true);
    expect(open.mock.calls).toEqual([["https://a.example/page", "_blank"]]);
  });

  it("opens nothing for another button", () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    editor = makePageEditor(`<p><a href="https://a.example/page">x</a></p>`);
    expect(clickLink(1)).toBeFalsy();
    expect(open).not.toHaveBeenCalled();
  });
});
