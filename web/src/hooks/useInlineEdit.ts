// An edit made in place, in a field that stands in for a text while it is open: a tree node's
// name, a to-do's title, a to-do's new tag.
import { useRef, useState } from "react";

/** The open edit: what is being edited (by its `id`) and the field's text. */
export interface InlineEdit<Subject extends { id: string }> {
  subject: Subject;
  text: string;
}

/**
 * An inline edit that ends exactly once. Enter, Escape and leaving the field can all arrive for
 * one edit (the field loses the focus as it goes away), and a field may still report after
 * another edit has begun; so the open edit is also kept in a ref, and an ending counts only for
 * the edit still open, the first time. `onCommit` receives the ended edit when it is saved.
 */
export function useInlineEdit<Subject extends { id: string }>(
  onCommit: (edit: InlineEdit<Subject>) => void,
) {
  const [edit, setEdit] = useState<InlineEdit<Subject> | null>(null);
  const current = useRef<InlineEdit<Subject> | null>(null);
  const update = (next: InlineEdit<Subject> | null) => {
    current.current = next;
    setEdit(next);
  };
  return {
    edit,
    begin: (subject: Subject, text: string) => update({ subject, text }),
    change: (text: string) => {
      if (current.current) update({ ...current.current, text });
    },
    /** Ends the edit of `id`, if it is the open one; saves it when `save`. */
    end: (id: string, save: boolean) => {
      const ended = current.current;
      if (!ended || ended.subject.id !== id) return;
      update(null);
      if (save) onCommit(ended);
    },
  };
}
