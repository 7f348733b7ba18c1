// JSON text of the records the page sends, without escaping a long page document afresh at
// every save. A text whose JSON string form is already known in pieces (the page document,
// kept block by block by the editor) is registered here once; the next record that carries
// exactly that text joins the pieces instead of running `JSON.stringify` over it again.
//
// Joining is exact as long as no piece boundary falls between the two halves of a surrogate
// pair: `JSON.stringify` escapes each UTF-16 unit on its own otherwise, so the escaped pieces
// joined are the escaped whole.

/** The inside of `JSON.stringify(text)`: the escaped text without its two quotes. */
export function escapedPiece(text: string): string {
  return JSON.stringify(text).slice(1, -1);
}

let known: { text: string; escapedPieces: () => string[] } | undefined;

/** Texts at least this long keep their `JSON.stringify` form for the next record (below). */
const KEEP_WRITTEN_FROM = 4096;

/**
 * The last long text written by `JSON.stringify`, with its JSON string form: a page document
 * the editor has not changed is sent again with every keystroke in the page's title.
 */
let written: { text: string; json: string } | undefined;

/**
 * Registers how to make the JSON string form of `text` cheaply: `escapedPieces` returns the
 * escaped pieces whose join is the inside of `JSON.stringify(text)`. Only the newest text is
 * kept.
 */
export function rememberJsonString(text: string, escapedPieces: () => string[]): void {
  known = { text, escapedPieces };
}

/** Forgets the registered text and the last one written, as at the page's start. */
export function forgetJsonTexts(): void {
  known = undefined;
  written = undefined;
}

/** Adds the pieces of `JSON.stringify(text)` to `out`, in order. */
function addJsonString(text: string, out: string[]): void {
  if (known !== undefined && known.text.length === text.length && known.text === text) {
    out.push('"');
    for (const piece of known.escapedPieces()) out.push(piece);
    out.push('"');
    return;
  }
  if (written !== undefined && written.text.length === text.length && written.text === text) {
    out.push(written.json);
    return;
  }
  const json = JSON.stringify(text);
  if (text.length >= KEEP_WRITTEN_FROM) written = { text, json };
  out.push(json);
}

/** The same text as `JSON.stringify(text)`. */
export function jsonString(text: string): string {
  const out: string[] = [];
  addJsonString(text, out);
  return out.join("");
}

/**
 * The same text as `JSON.stringify` of an object with these keys in this order: a key whose
 * value is `undefined` is left out as there, strings go through `jsonString`. The pieces are
 * joined once, so a long page document is copied once into the text.
 */
export function objectJson(entries: [string, unknown][]): string {
  const out: string[] = ["{"];
  for (const [key, value] of entries) {
    const comma = out.length > 1 ? "," : "";
    if (typeof value === "string") {
      out.push(comma, JSON.stringify(key), ":");
      addJsonString(value, out);
      continue;
    }
    const text = JSON.stringify(value);
    // What `JSON.stringify` leaves out of an object (undefined, functions) is left out here too.
    if (text !== undefined) out.push(comma, JSON.stringify(key), ":", text);
  }
  out.push("}");
  return out.join("");
}
