// Code blocks, decorated with highlight.js token classes through lowlight's common grammar set.
// The decorations never change the document: a stored code block is plain text with an optional
// "language". Leaving a block is by a third Enter or ArrowDown at its end; Tab is not indentation.
//
// The highlighting is our own plugin (codeHighlighting.ts) rather than the lowlight extension's:
// that one walks the whole document twice per edit and highlights every code block again
// whenever the caret is in one, which on a long page costs far more than the edit.
import { CodeBlock } from "@tiptap/extension-code-block";
import { codeHighlighting } from "./codeHighlighting";
import { lowlight } from "./highlighter";

export const PageCodeBlock = CodeBlock.extend({
  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), codeHighlighting(this.name, lowlight)];
  },
}).configure({
  languageClassPrefix: "language-",
  exitOnTripleEnter: true,
  exitOnArrowDown: true,
  exitOnArrowUp: false,
  defaultLanguage: null,
  enableTabIndentation: false,
});
