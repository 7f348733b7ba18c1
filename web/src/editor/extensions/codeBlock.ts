// Code blocks, decorated with highlight.js token classes through lowlight's common grammar set.
// The decorations never change the document: a stored code block is plain text with an optional
// "language". Leaving a block is by a third Enter or ArrowDown at its end; Tab is not indentation.
import { CodeBlockLowlight } from "@tiptap/extension-code-block-lowlight";
import { common, createLowlight } from "lowlight";

export const lowlight = createLowlight(common);

export const PageCodeBlock = CodeBlockLowlight.configure({
  lowlight,
  languageClassPrefix: "language-",
  exitOnTripleEnter: true,
  exitOnArrowDown: true,
  exitOnArrowUp: false,
  defaultLanguage: null,
  enableTabIndentation: false,
});
