// Due dates of to-dos are calendar dates ("2025-03-14", what a date field yields) read in
// the web view's local time zone. This module answers the three questions the list asks of
// them: today's date in the same form, whether a date has passed, and the short label shown
// on the date buttons. Each takes the current time as an argument (defaulting to the clock)
// so tests can pin it.

const DAY_MS = 86_400_000;

/** The local calendar date of `now` as "YYYY-MM-DD", zero-padded like a date field's value;
 *  such texts order by time when compared as texts. */
export function localDateText(now: Date = new Date()): string {
  const year = String(now.getFullYear()).padStart(4, "0");
  const month = String(now.getMonth() + 1).padStart(2, "0");
  const day = String(now.getDate()).padStart(2, "0");
  return `${year}-${month}-${day}`;
}

/** Reads a due date at the given local time of day; null when the text is no date. */
function localDateAt(dueDate: string, time: string): Date | null {
  const date = new Date(`${dueDate}T${time}`);
  return Number.isNaN(date.getTime()) ? null : date;
}

/**
 * True when the due date's last second (23:59:59 local time) lies before `now`. False for
 * no due date and for a text that does not read as a date. Completion is the caller's
 * concern: a completed to-do is never shown as overdue.
 */
export function isOverdue(dueDate: string | null | undefined, now: Date = new Date()): boolean {
  if (!dueDate) return false;
  const end = localDateAt(dueDate, "23:59:59");
  return end !== null && now.getTime() > end.getTime();
}

/**
 * Whole days from today to the due date, both taken at local midnight. Rounding the
 * millisecond difference makes a 23- or 25-hour day at a daylight-saving change count as
 * one day. Null when the text does not read as a date.
 */
export function daysUntil(dueDate: string, now: Date = new Date()): number | null {
  const due = localDateAt(dueDate, "00:00:00");
  if (due === null) return null;
  due.setHours(0, 0, 0, 0);
  const today = new Date(now.getTime());
  today.setHours(0, 0, 0, 0);
  return Math.round((due.getTime() - today.getTime()) / DAY_MS);
}

/**
 * The label of a due date relative to `now`: "Today", "Tomorrow", "Yesterday", "{n}d left"
 * up to a week ahead, "{n}d overdue" from two days back, and from eight days ahead the date
 * itself as the locale's short month and day (e.g. "Mar 14"). A text that does not read as
 * a date is shown as it is.
 */
export function dueLabel(dueDate: string, now: Date = new Date()): string {
  const n = daysUntil(dueDate, now);
  if (n === null) return dueDate;
  if (n === 0) return "Today";
  if (n === 1) return "Tomorrow";
  if (n === -1) return "Yesterday";
  if (n >= 2 && n <= 7) return `${n}d left`;
  if (n <= -2) return `${-n}d overdue`;
  const due = localDateAt(dueDate, "00:00:00") as Date;
  return due.toLocaleDateString(undefined, { month: "short", day: "numeric" });
}
