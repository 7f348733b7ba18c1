// Small helpers the parts of the to-do view share.

/** The class names that are set, joined by spaces. */
export const cx = (...names: (string | false | null | undefined)[]) =>
  names.filter(Boolean).join(" ");

/** Opens a date field's picker where the web view offers one; a browser that refuses (no
 *  picker, or no user gesture) leaves the field as it is. */
export function openDatePicker(input: HTMLInputElement | null): void {
  if (!input) return;
  try {
    input.showPicker();
  } catch {
    // Nothing to open: the date stays as it was.
  }
}
