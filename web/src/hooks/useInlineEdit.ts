// An edit made in place, in a field that stands in for a text while it is open: a tree node's
// name, a to-do's title, a to-do's new tag.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { sendOnClose, type CloseWrite } from "../store";

/** The open edit: what is being edited (by its `id`) and the field's text. */
export interface InlineEdit<Subject extends { id: string }> {
  subject: Subject;
  text: string;
}

/**
 * An inline edit that ends exactly once. Enter, Escape and leaving the field can all arrive for
 * one edit (the field loses the focus as it goes away), and a field may still report after
 * another edit has begun; so the open edit is also kept in a ref, and an ending counts only for
 * the edit still open, the first time. `onCommit` receives the ended edit when it is saved, and
 * returns the write it started when no save of the store tracks that write.
 *
 * While an edit is open it is registered with closing: when the window is asked to close, the
 * edit ends and is saved as Enter would save it (no blur comes when the window goes).
 */
export function useInlineEdit<Subject extends { id: string }>(
  onCommit: (edit: InlineEdit<Subject>) => CloseWrite | void,
) {
  const [edit, setEdit] = useState<InlineEdit<Subject> | null>(null);
  const current = useRef<InlineEdit<Subject> | null>(null);
  const forgetOnClose = useRef<(() => void) | null>(null);
  // The latest commit handler, so the functions below stay the same for the whole life of the
  // component (memoised rows that receive them are not drawn again).
  const commit = useRef(onCommit);
  commit.current = onCommit;

  const update = useCallback((next: InlineEdit<Subject> | null) => {
    current.current = next;
    setEdit(next);
    if (next === null) {
      forgetOnClose.current?.();
      forgetOnClose.current = null;
    } else if (forgetOnClose.current === null) {
      forgetOnClose.current = sendOnClose(() => {
        const open = current.current;
        if (!open) return;
        update(null);
        return commit.current(open);
      });
    }
  }, []);
  // An edit whose field is gone with its component is no longer closing's.
  useEffect(
    () => () => {
      forgetOnClose.current?.();
      forgetOnClose.current = null;
    },
    [],
  );

  const begin = useCallback(
    (subject: Subject, text: string) => update({ subject, text }),
    [update],
  );
  const change = useCallback(
    (text: string) => {
      if (current.current) update({ ...current.current, text });
    },
    [update],
  );
  /** Ends the edit of `id`, if it is the open one; saves it when `save`. */
  const end = useCallback(
    (id: string, save: boolean) => {
      const ended = current.current;
      if (!ended || ended.subject.id !== id) return;
      update(null);
      if (save) commit.current(ended);
    },
    [update],
  );
  return useMemo(() => ({ edit, begin, change, end }), [edit, begin, change, end]);
}
