// Code blocks, decorated with highlight.js token classes through lowlight's common grammar set.
// The decorations never change the document: a stored code block is plain text with an optional
// "language". Leaving a block is by a third Enter or ArrowDown at its end; Tab is not indentation.
//
// The highlighting is our own plugin (codeHighlighting.ts) rather than the lowlight extension's:
// that one walks the whole document twice per edit and highlights every code block again
// whenever the caret is in one, which on a long page costs far more than the edit.
import { CodeBlock } from "@tiptap/extension-code-block";
import { common, createLowlight } from "lowlight";
import { codeHighlighting } from "./codeHighlighting";

export type Lowlight = ReturnType<typeof createLowlight>;

// The 37 grammars are registered on the first call, not when the page loads: registering builds
// every grammar's rules, and most starts show no code block at all.
const highlighter = createLowlight();
let grammarsRegistered = false;

function ready(): Lowlight {
  if (!grammarsRegistered) {
    grammarsRegistered = true;
    highlighter.register(common);
  }
  return highlighter;
}

function forward<K extends keyof Lowlight>(name: K): Lowlight[K] {
  return ((...args: unknown[]) =>
    (ready()[name] as (...args: unknown[]) => unknown)(...args)) as Lowlight[K];
}

export const lowlight: Lowlight = {
  highlight: forward("highlight"),
  highlightAuto: forward("highlightAuto"),
  listLanguages: forward("listLanguages"),
  register: forward("register"),
  registerAlias: forward("registerAlias"),
  registered: forward("registered"),
};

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
