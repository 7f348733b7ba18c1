// Images: the inline node "image" and the rule for the addresses it may hold.
//
// An image keeps its address only when it is a web address (http, https) or an image written
// out in a data address; anything else (a script address, a data address of another kind, a
// relative path) is refused where it would come in: pasted or dropped HTML, the typed image
// shortcut and the URL dialog. A stored document is shown as it was stored, but a refused
// address is never put into the view's markup, and the first saved change removes such an
// image (see `imageAddressGuard`), so no save writes one back.
import { InputRule, type Attributes } from "@tiptap/core";
import { Image } from "@tiptap/extension-image";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";

/**
 * Whether `address` may be an image's "src": read by the browser's own address parser, which
 * ignores the same white space, control characters and letter case that it ignores when it
 * loads the image, so no spelling of a script address slips through.
 */
export function isAllowedImageSource(address: unknown): boolean {
  if (typeof address !== "string") return false;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.protocol === "http:" || url.protocol === "https:") return true;
  return url.protocol === "data:" && url.pathname.toLowerCase().startsWith("image/");
}

/** An image whose address breaks the rule; an image without any address has none to write. */
function holdsRefusedAddress(node: ProseMirrorNode): boolean {
  const src: unknown = node.attrs.src;
  return node.type.name === "image" && src != null && !isAllowedImageSource(src);
}

// Whether a block holds a refused image, kept per block: an edit makes new nodes only along the
// path it touches, so a keystroke looks into one block afresh.
const blockVerdicts = new WeakMap<ProseMirrorNode, boolean>();

function blockHoldsRefusedImage(block: ProseMirrorNode): boolean {
  let verdict = blockVerdicts.get(block);
  if (verdict === undefined) {
    verdict = holdsRefusedAddress(block);
    block.descendants((node) => {
      if (verdict) return false;
      verdict = holdsRefusedAddress(node);
      return true;
    });
    blockVerdicts.set(block, verdict);
  }
  return verdict;
}

/** Whether `tr` is saved: the editor reports it as an update, as with every edit of the user. */
function isSaved(tr: Transaction): boolean {
  const root = (tr.getMeta("appendedTransaction") as Transaction | undefined) ?? tr;
  return tr.docChanged && !root.getMeta("preventUpdate");
}

/** Documents in which the guard found no image with a refused address. */
const cleanDocs = new WeakSet<ProseMirrorNode>();

/**
 * The positions of `after` where it differs from `before`, as a span [from, to] that touches
 * every block the change made anew; null for equal documents. Unchanged blocks are the same
 * objects in both, so this looks only along the edited paths.
 */
function changedSpan(before: ProseMirrorNode, after: ProseMirrorNode): [number, number] | null {
  const from = before.content.findDiffStart(after.content);
  if (from === null) return null;
  const { b } = before.content.findDiffEnd(after.content)!;
  return [Math.min(from, b), Math.max(from, b)];
}

/**
 * Removes every image with a refused address from the document of a change that is saved, so
 * the saved text never holds one. A document that is only loaded (no change yet, or a change
 * that the editor does not report) is left as it is; the removal is not an undoable step.
 * After a change of a document found clean, only the blocks it made anew are looked into.
 */
const imageAddressGuard = new Plugin({
  key: new PluginKey("imageAddressGuard"),
  appendTransaction(transactions, oldState, state) {
    if (!transactions.some(isSaved)) return null;
    const span = cleanDocs.has(oldState.doc)
      ? changedSpan(oldState.doc, state.doc)
      : [0, state.doc.content.size];
    const refused: { from: number; to: number }[] = [];
    state.doc.forEach((block, offset) => {
      if (!span || offset > span[1] || offset + block.nodeSize < span[0]) return;
      if (!blockHoldsRefusedImage(block)) return;
      block.descendants((node, pos) => {
        if (holdsRefusedAddress(node)) {
          const from = offset + 1 + pos;
          refused.push({ from, to: from + node.nodeSize });
        }
      });
    });
    if (refused.length === 0) {
      cleanDocs.add(state.doc);
      return null;
    }
    const tr = state.tr;
    for (const { from, to } of refused.reverse()) tr.delete(from, to);
    return tr.setMeta("addToHistory", false);
  },
});

export const PageImage = Image.extend({
  addAttributes() {
    const attributes = (this.parent?.() ?? {}) as Attributes;
    return {
      ...attributes,
      src: {
        ...attributes.src,
        renderHTML: ({ src }: { src?: unknown }) =>
          src != null && isAllowedImageSource(src) ? { src } : {},
      },
    };
  },

  // Pasted HTML: an `img` with a refused address is left out of the paste.
  parseHTML() {
    return [
      {
        tag: "img[src]",
        getAttrs: (element) => (isAllowedImageSource(element.getAttribute("src")) ? null : false),
      },
    ];
  },

  // The typed shortcut with a refused address stays the typed text.
  addInputRules() {
    return (this.parent?.() ?? []).map(
      (rule) =>
        new InputRule({
          find: rule.find,
          undoable: rule.undoable,
          handler: (props) => (isAllowedImageSource(props.match[3]) ? rule.handler(props) : null),
        }),
    );
  },

  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), imageAddressGuard];
  },
});
