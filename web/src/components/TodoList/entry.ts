// The to-do entry line: the user types a title in which any "#word" becomes a tag, and may
// have collected further tags as chips beside it. This module turns that input into the
// title and the ordered tag list of the to-do to create; it knows nothing of React or the
// store, so the whole rule set can be checked as a table.

/** A "#" followed by a run of non-blank characters. A "#" inside the run belongs to the tag
 *  ("#a#b" is the one tag "a#b"), and the "#" need not start a word ("Call#work"). */
const TAG_RUN = /#(\S+)/g;

/** The title and tags written in one entry line. */
export interface ParsedTitle {
  /** The text with every tag run removed, blanks collapsed and trimmed; may be empty. */
  title: string;
  /** The tags in order of first appearance, each only once (exact, case-sensitive). */
  tags: string[];
}

/** Splits an entry line into its remaining title text and its "#" tags. */
export function parseTitleTags(text: string): ParsedTitle {
  const tags: string[] = [];
  for (const match of text.matchAll(TAG_RUN)) {
    const tag = match[1];
    if (!tags.includes(tag)) tags.push(tag);
  }
  const title = text.replace(TAG_RUN, "").replace(/\s+/g, " ").trim();
  return { title, tags };
}

/** What `createTodo` receives for one submitted entry. */
export interface NewTodoInput {
  title: string;
  tags: string[];
}

/**
 * Builds the to-do of an entry: the title with its "#" tags taken out, and the chips in
 * their order followed by the title's tags that are not chips already. Returns null when
 * nothing would remain of the title (blank text, or tags only), in which case nothing is
 * created and the entry is left as it is.
 */
export function buildNewTodo(titleText: string, chips: readonly string[]): NewTodoInput | null {
  if (titleText.trim() === "") return null;
  const parsed = parseTitleTags(titleText);
  if (parsed.title === "") return null;
  const tags = [...chips];
  for (const tag of parsed.tags) {
    if (!tags.includes(tag)) tags.push(tag);
  }
  return { title: parsed.title, tags };
}

/** The chips after the user confirms the tag field: its trimmed text appended unless blank
 *  or already a chip. The text is taken whole: blanks inside it stay and it is not split. */
export function addChip(chips: readonly string[], tagText: string): string[] {
  const tag = tagText.trim();
  if (tag === "" || chips.includes(tag)) return [...chips];
  return [...chips, tag];
}
