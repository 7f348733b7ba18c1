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

let known: { text: string; escaped: () => string } | undefined;

/**
 * Registers how to make the JSON string form of `text` cheaply: `escapedPieces` returns the
 * escaped pieces whose join is the inside of `JSON.stringify(text)`. Only the newest text is
 * kept.
 */
export function rememberJsonString(text: string, escapedPieces: () => string[]): void {
  known = { text, escaped: () => escapedPieces().join("") };
}

/** The same text as `JSON.stringify(text)`. */
export function jsonString(text: string): string {
  if (known !== undefined && known.text.length === text.length && known.text === text) {
    return `"${known.escaped()}"`;
  }
  return JSON.stringify(text);
}

/**
 * The same text as `JSON.stringify` of an object with these keys in this order: a key whose
 * value is `undefined` is left out as there, strings go through `jsonString`.
 */
export function objectJson(entries: [string, unknown][]): string {
  const members: string[] = [];
  for (const [key, value] of entries) {
    const text = typeof value === "string" ? jsonString(value) : JSON.stringify(value);
    // What `JSON.stringify` leaves out of an object (undefined, functions) is left out here too.
    if (text === undefined) continue;
    members.push(`${JSON.stringify(key)}:${text}`);
  }
  return `{${members.join(",")}}`;
}
