// The page document: the editor's JSON document stored as compact JSON text in a page's
// `content`. ProseMirror's own JSON form already writes each node's keys in the stored order
// ("type", "attrs", "content", "marks", "text") and every attribute with its default, so the
// stored text is simply that form through `JSON.stringify` with no spacing.
//
// The whole document is written at every change, so the text of each top-level block is kept
// with the block: nodes never change, and an edit makes new nodes only along the path it
// touches, so a keystroke writes one block afresh and joins the others' kept texts.
import type { Content, Editor, JSONContent } from "@tiptap/core";
import { Fragment, type Node as ProseMirrorNode, type Schema } from "@tiptap/pm/model";
import { escapedPiece, rememberJsonString } from "../store/jsonText";

const blockTexts = new WeakMap<ProseMirrorNode, string>();
// Each block's text escaped as inside a JSON string, for the save that sends the whole document
// as one JSON string value: a keystroke escapes one block afresh.
const escapedBlockTexts = new WeakMap<ProseMirrorNode, string>();

function blockText(block: ProseMirrorNode): string {
  let text = blockTexts.get(block);
  if (text === undefined) {
    text = JSON.stringify(block.toJSON());
    blockTexts.set(block, text);
  }
  return text;
}

function escapedBlockText(block: ProseMirrorNode): string {
  let text = escapedBlockTexts.get(block);
  if (text === undefined) {
    text = escapedPiece(blockText(block));
    escapedBlockTexts.set(block, text);
  }
  return text;
}

/**
 * The whole document of `editor` as stored page text: the same text as `JSON.stringify` of
 * the editor's JSON document.
 */
export function serializeDocument(editor: Editor): string {
  const doc = editor.state.doc;
  // The top node's own keys ("type" and any "attrs"); "content" is the last key it can have.
  const head = JSON.stringify(doc.copy(Fragment.empty).toJSON());
  if (doc.childCount === 0) return head;
  // One join makes the whole text at once: the page document is copied once per keystroke.
  const opening = `${head.slice(0, -1)},"content":[`;
  const parts: string[] = [opening];
  const nodes: ProseMirrorNode[] = [];
  doc.forEach((block, _offset, index) => {
    if (index > 0) parts.push(",");
    parts.push(blockText(block));
    nodes.push(block);
  });
  parts.push("]}");
  const text = parts.join("");
  // Every piece starts with "{" or ends with "[", "," or "}": none splits a surrogate pair.
  rememberJsonString(text, () => {
    const pieces = [escapedPiece(opening)];
    nodes.forEach((block, index) => {
      if (index > 0) pieces.push(",");
      pieces.push(escapedBlockText(block));
    });
    pieces.push("]}");
    return pieces;
  });
  return text;
}

/** A stored text that parses as JSON: the parsed value; otherwise `undefined`. */
export function parseStoredText(content: string): { value: unknown } | undefined {
  try {
    return { value: JSON.parse(content) as unknown };
  } catch {
    return undefined;
  }
}

/**
 * What the editor can make of a stored page text: a document to show, or why it cannot show
 * one. A text that cannot be shown is never replaced by what the editor would save instead.
 */
export type StoredReading = { document: Content } | { unreadable: string };

/**
 * The reading of a stored value: a JSON string is HTML, a readable "doc" object is itself, and
 * anything else is unreadable (reported on the console with the reason).
 */
export function documentFromValue(value: unknown, schema: Schema): StoredReading {
  if (typeof value === "string") return { document: value };
  try {
    if (typeof value !== "object" || value === null || Array.isArray(value)) {
      throw new TypeError(`a page document is a JSON object, not ${JSON.stringify(value)}`);
    }
    const node = schema.nodeFromJSON(value);
    // A node that is not the top node, or a document whose children break the schema, would be
    // taken as-is by the editor and then saved in a broken shape.
    if (node.type !== schema.topNodeType) {
      throw new RangeError(
        `the top node must be "${schema.topNodeType.name}", not "${node.type.name}"`,
      );
    }
    node.check();
    return { document: value as JSONContent };
  } catch (error) {
    // Too deep a document ends here too, as the engine's stack overflow.
    console.warn("Stored page document could not be read; it is kept unchanged:", error);
    return { unreadable: String(error) };
  }
}

/** The reading of a page's stored `content` text; empty text is the empty document. */
export function readStoredContent(content: string, schema: Schema): StoredReading {
  if (content === "") return { document: "" };
  const parsed = parseStoredText(content);
  if (!parsed) {
    console.warn("Stored page document cannot be read as JSON; it is kept unchanged.");
    return { unreadable: "the text cannot be read as JSON" };
  }
  return documentFromValue(parsed.value, schema);
}
