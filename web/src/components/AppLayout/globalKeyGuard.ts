// The document-wide key guard: cancels the browser's own action for the keys that would open
// help, the developer tools or the page source, and does nothing else. The page editor's key
// handlers run before the event reaches the document, so an editor binding such as Ctrl+U
// (underline) still works inside the editor.

/** Keydown listener of the document; cancels the default action of F1, Ctrl+Shift+I/J, Ctrl+U. */
export function globalKeyGuard(event: KeyboardEvent): void {
  const { key, ctrlKey, shiftKey } = event;
  const guarded =
    key === "F1" ||
    (ctrlKey && shiftKey && (key === "I" || key === "J")) ||
    // The lower-case value only: Ctrl+Shift+U reports "U" and passes.
    (ctrlKey && key === "u");
  if (guarded) event.preventDefault();
}
