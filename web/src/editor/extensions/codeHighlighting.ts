// The highlighting plugin of code blocks: decorations only, never a change of the document.
//
// An edit highlights again only the code blocks whose text or language it changed, and the
// other blocks' decorations move with the text; the decorations are the same as those of
// highlighting the whole document.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { skipTrailingNodeMeta } from "@tiptap/extensions";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Mapping, StepMap } from "@tiptap/pm/transform";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { afterFirstFrame } from "../../afterFirstFrame";
import type { Lowlight } from "./highlighter";

type HastNode = ReturnType<Lowlight["highlight"]>["children"][number];

/** One highlighted run of a code block's text: offsets into the text and the run's classes. */
export interface Token {
  from: number;
  to: number;
  className: string;
}

/**
 * The highlighted runs of `code`: the block's language when the highlighter knows it, else the
 * grammar with the highest relevance (none matching gives no runs). Runs without classes are
 * left out; nested classes are joined outermost first.
 */
export function highlightTokens(
  code: string,
  language: string | null,
  highlighter: Lowlight,
): Token[] {
  const tree =
    language && highlighter.registered(language)
      ? highlighter.highlight(language, code)
      : highlighter.highlightAuto(code);
  const tokens: Token[] = [];
  let offset = 0;
  const visit = (nodes: readonly HastNode[], classes: readonly string[]) => {
    for (const node of nodes) {
      if (node.type === "text") {
        const to = offset + node.value.length;
        if (classes.length > 0) tokens.push({ from: offset, to, className: classes.join(" ") });
        offset = to;
      } else if (node.type === "element") {
        const own = node.properties.className;
        visit(node.children, Array.isArray(own) ? [...classes, ...own.map(String)] : classes);
      }
    }
  };
  visit(tree.children, []);
  return tokens;
}

/** The decorations of `block`, a code block whose text starts at document position `start`. */
function blockDecorations(
  block: ProseMirrorNode,
  start: number,
  highlighter: Lowlight,
): Decoration[] {
  const language = (block.attrs.language as string | null) ?? null;
  return highlightTokens(block.textContent, language, highlighter).map((token) =>
    Decoration.inline(start + token.from, start + token.to, { class: token.className }),
  );
}

/** The decorations of every code block (node type `name`) of `doc`. */
export function highlightDocument(
  doc: ProseMirrorNode,
  name: string,
  highlighter: Lowlight,
): DecorationSet {
  const decorations: Decoration[] = [];
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    if (node.type.name === name) decorations.push(...blockDecorations(node, pos + 1, highlighter));
    return false;
  });
  return DecorationSet.create(doc, decorations);
}

/**
 * Where `before` and `after` differ: the range [start, endBefore) of `before` that was replaced
 * by [start, endAfter) of `after`, or undefined for equal documents. Unchanged nodes are the
 * same objects in both, so this looks only along the edited paths.
 */
function changedRange(
  before: ProseMirrorNode,
  after: ProseMirrorNode,
): { start: number; endBefore: number; endAfter: number } | undefined {
  const start = before.content.findDiffStart(after.content);
  if (start === null) return undefined;
  let { a: endBefore, b: endAfter } = before.content.findDiffEnd(after.content)!;
  // Repeated text can make the two ends overlap the start ("aa" to "aaa"): move both ends on
  // so that each range begins at the start; what follows them is still the same in both.
  const overlap = start - Math.min(endBefore, endAfter);
  if (overlap > 0) {
    endBefore += overlap;
    endAfter += overlap;
  }
  return { start, endBefore, endAfter };
}

export const codeHighlightingKey = new PluginKey<DecorationSet>("codeHighlighting");

/**
 * How much code a document may hold for its first highlighting to run as the editor is made.
 * Above it (a long page with many code blocks) the editor shows the page first and highlights
 * it just after the first frame: the classes carry no colours, so nothing on the screen waits
 * for them, and opening the page does not wait for every block's highlighting.
 */
export const FIRST_HIGHLIGHT_AT_ONCE_LIMIT = 20_000;

/** The meta flag of the transaction that brings a deferred first highlighting. */
const HIGHLIGHT_ALL = "highlightAll";

function codeLength(doc: ProseMirrorNode, name: string): number {
  let length = 0;
  doc.descendants((node) => {
    if (!node.isTextblock) return true;
    if (node.type.name === name) length += node.content.size;
    return false;
  });
  return length;
}

/**
 * The highlighting plugin. After an edit, the decorations outside the changed range move with
 * the text; every text block that the changed range touches loses its decorations, and the
 * code blocks among them are highlighted again. A document with much code is highlighted whole
 * just after the editor's first frame (see FIRST_HIGHLIGHT_AT_ONCE_LIMIT); edits made before
 * then are highlighted as usual, and the whole highlighting then replaces everything.
 */
export function codeHighlighting(name: string, highlighter: Lowlight): Plugin<DecorationSet> {
  let deferred = false;
  return new Plugin<DecorationSet>({
    key: codeHighlightingKey,
    state: {
      init: (_, { doc }) => {
        deferred = codeLength(doc, name) > FIRST_HIGHLIGHT_AT_ONCE_LIMIT;
        return deferred ? DecorationSet.empty : highlightDocument(doc, name, highlighter);
      },
      apply: (transaction, decorations, oldState) => {
        if (transaction.getMeta(HIGHLIGHT_ALL) === true)
          return highlightDocument(transaction.doc, name, highlighter);
        if (!transaction.docChanged) return decorations;
        const doc = transaction.doc;
        const changed = changedRange(oldState.doc, doc);
        if (!changed) return decorations;
        const { start, endBefore, endAfter } = changed;
        const moved = decorations.map(
          new Mapping([new StepMap([start, endBefore - start, endAfter - start])]),
          doc,
        );
        const stale: Decoration[] = [];
        const fresh: Decoration[] = [];
        doc.nodesBetween(start, endAfter, (node, pos) => {
          if (!node.isTextblock) return true;
          stale.push(...moved.find(pos + 1, pos + node.nodeSize - 1));
          if (node.type.name === name) fresh.push(...blockDecorations(node, pos + 1, highlighter));
          return false;
        });
        return moved.remove(stale).add(doc, fresh);
      },
    },
    props: {
      decorations: (state) => codeHighlightingKey.getState(state),
    },
    view: (view) => {
      if (!deferred) return {};
      deferred = false;
      let done = false;
      const cancel = afterFirstFrame(() => {
        done = true;
        if (view.isDestroyed) return;
        // Only decorations: opening a page that ends in a code block must not give it the
        // trailing paragraph (saved, and undoable) that any other transaction would append.
        view.dispatch(
          view.state.tr
            .setMeta(HIGHLIGHT_ALL, true)
            .setMeta(skipTrailingNodeMeta, true)
            .setMeta("addToHistory", false),
        );
      });
      return {
        destroy: () => {
          cancel();
          // A view made again for the same state (plugins reconfigured) still owes it.
          if (!done) deferred = true;
        },
      };
    },
  });
}
