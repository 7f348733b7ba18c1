// The block changes that both the toolbar and the slash-command menu offer, each as the step it
// adds to an editor's command chain. The toolbar's chain starts by focusing the editor; the
// menu's also removes the typed trigger text before the step.
import type { ChainedCommands } from "@tiptap/core";

export type ChainStep = (chain: ChainedCommands) => ChainedCommands;

/** The inserted table: three rows of three cells, the first row of header cells. */
const NEW_TABLE = { rows: 3, cols: 3, withHeaderRow: true };

export const blockChains = {
  bulletList: (chain) => chain.toggleBulletList(),
  numberedList: (chain) => chain.toggleOrderedList(),
  checklist: (chain) => chain.toggleTaskList(),
  quote: (chain) => chain.toggleBlockquote(),
  divider: (chain) => chain.setHorizontalRule(),
  codeBlock: (chain) => chain.toggleCodeBlock(),
  table: (chain) => chain.insertTable(NEW_TABLE),
} satisfies Record<string, ChainStep>;
