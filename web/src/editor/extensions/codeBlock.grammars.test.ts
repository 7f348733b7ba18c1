// The grammars register on first use; a code block still shows exactly the tokens of the whole
// common set.
import { common, createLowlight } from "lowlight";
import { afterEach, describe, expect, it } from "vitest";
import type { Editor } from "@tiptap/core";
import { doc, makePageEditor } from "../../../tests/editorTesting";

// What the highlighter must show: the tokens of lowlight's common set, as a fresh instance
// made with all of it finds them.
const reference = createLowlight(common);

type Tree = {
  type: string;
  value?: string;
  properties?: { className?: string[] };
  children?: Tree[];
};
function tokens(tree: Tree, classes: string[] = []): [string, string][] {
  if (tree.type === "text") return classes.length ? [[tree.value!, classes.join(" ")]] : [];
  const own = [...classes, ...(tree.properties?.className ?? [])];
  return (tree.children ?? []).flatMap((child) => tokens(child, own));
}

const codeBlock = (language: string | null, text: string) =>
  `{"type":"codeBlock","attrs":{"language":${JSON.stringify(language)}},"content":[{"type":"text","text":${JSON.stringify(text)}}]}`;

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

describe("code highlighting", () => {
  const cases: [string | null, string][] = [
    ["javascript", "const answer = 42; // the answer\nfunction f(x) { return `${x}`; }"],
    ["py", "def f(x):\n    return [i for i in range(x)]  # squares"],
    [null, "SELECT id, title FROM pages WHERE position > 0 ORDER BY position;"],
    ["no-such-language", "#include <stdio.h>\nint main(void) { return 0; }"],
  ];

  it.each(cases)("a block in %s shows the tokens of the common grammar set", (language, text) => {
    editor = makePageEditor(JSON.parse(doc(codeBlock(language, text))));
    const expected = tokens(
      (language && reference.registered(language)
        ? reference.highlight(language, text)
        : reference.highlightAuto(text)) as Tree,
    );
    const shown = [...editor.view.dom.querySelectorAll("pre code span[class]")].map(
      (span): [string, string] => [span.textContent ?? "", span.className],
    );
    expect(expected.length).toBeGreaterThan(0);
    expect(shown).toEqual(expected);
  });
});
