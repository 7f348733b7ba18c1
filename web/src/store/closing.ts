// What the page answers when the window is asked to close: a write still held back by a timer
// is sent at once, every save that failed is sent once more (the cause, a full disk say, may
// have gone meanwhile) and the saves under way are waited for, briefly; whatever is still not
// saved then is named, so that the shell can ask the user before the window goes. The question
// comes only from the native shell, through the page's side of the bridge. Failed writes other
// than saves are not named: the lists never showed their changes.
import { sameRecord } from "./recordKeys";
import type { SavedRecord } from "./saves";
import type { AppState, ClosingActions, Slice } from "./state";

/** How long closing waits for the saves it sent and those already under way. */
export const CLOSE_WAIT_MS = 2000;

/** How the user knows a record: a page or a to-do by its title, a setting by its key. */
function recordName({ kind, id }: SavedRecord, { pages, todos }: AppState): string {
  if (kind === "page") return `Page "${pages.find((p) => p.id === id)?.title || "Untitled"}"`;
  if (kind === "todo") return `To-do "${todos.find((t) => t.id === id)?.title || "Untitled"}"`;
  return `Setting ${id}`;
}

/** Writes held back for a moment, so that a burst of changes costs one; closing sends them now. */
const heldWrites = new Set<() => void>();

/**
 * Registers `send`, a write held back by a timer, to be sent at once when the window is asked
 * to close; returns what forgets it again (once the timer has sent it, or it was cancelled).
 */
export function sendOnClose(send: () => void): () => void {
  heldWrites.add(send);
  return () => heldWrites.delete(send);
}

/** Lets every reply that has come in be handled to its end, resends it starts included. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

export const closingSlice: Slice<ClosingActions> = (_set, get, saves) => ({
  unsavedOnClose: async (waitMs = CLOSE_WAIT_MS) => {
    // Sent first, so that they are among the saves waited for and named below.
    for (const send of [...heldWrites]) send();
    const underWay = [...saves.underWay.values()];
    for (const failure of get().saveFailures) {
      // A save under way carries a newer state of that record; its reply decides.
      if (!underWay.some((record) => sameRecord(record, failure.record))) void failure.resend();
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeUp = new Promise<false>((resolve) => (timer = setTimeout(resolve, waitMs, false)));
    try {
      while (saves.underWay.size > 0) {
        const answered = Promise.allSettled(saves.underWay.keys()).then(() => true);
        if (!(await Promise.race([answered, timeUp]))) break;
        await settle();
      }
    } finally {
      clearTimeout(timer);
    }
    const records = get().saveFailures.map((failure) => failure.record);
    for (const record of saves.underWay.values()) records.push(record);
    const named = records.filter(
      (record, index) => records.findIndex((other) => sameRecord(other, record)) === index,
    );
    const state = get();
    return named.map((record) => recordName(record, state));
  },
});

/** Gives the shell's side of the bridge the page's answer to its question before closing. */
export function answerCloseQuestions(answer: () => Promise<string[]>) {
  window.__QUILLMARSH_TRANSPORT__?.onCloseAsked?.(() => answer());
}
