// How many of the list's rows are drawn: a long list shows its first rows at once and adds the
// others a chunk per frame, so the view is painted soon after the to-dos arrive and a click or
// a key waits at most one chunk's rendering.
import { useEffect, useState } from "react";

/** Rows drawn with the list itself: about what a tall window shows; the next chunk follows a
 *  frame later. */
export const FIRST_ROWS = 25;
/** Rows added at a frame: as many as are drawn already, at least the first and at most the
 *  last of these; each frame costs the browser a good deal beside the rows it adds. */
export const MIN_ROWS_PER_FRAME = 100;
export const MAX_ROWS_PER_FRAME = 1000;

/** How many rows are drawn one frame after `count`. */
export function nextCount(count: number): number {
  return count + Math.min(MAX_ROWS_PER_FRAME, Math.max(MIN_ROWS_PER_FRAME, count));
}

/**
 * The number of rows to draw out of `length`: `FIRST_ROWS` at first, then more at each
 * animation frame (`nextCount`) until all are there. A new `list` key (another filter) starts
 * the count over; a list that only changed (an edit, a reload) keeps the rows already drawn.
 */
export function useRowsShown(length: number, list: string): number {
  const [shown, setShown] = useState(() => ({ list, count: FIRST_ROWS }));
  let current = shown;
  if (shown.list !== list) {
    current = { list, count: FIRST_ROWS };
    setShown(current);
  }
  const { count } = current;
  const more = count < length;
  useEffect(() => {
    if (!more) return;
    // In a task after the frame, so that each frame paints the rows drawn before it without
    // waiting for the next chunk to be drawn. Unlike `afterFirstFrame`, without a fallback
    // timer: the list grows only as fast as the window is drawn.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() =>
        setShown((previous) =>
          previous.list === list ? { list, count: nextCount(previous.count) } : previous,
        ),
      );
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [list, count, more]);
  return Math.min(count, length);
}
