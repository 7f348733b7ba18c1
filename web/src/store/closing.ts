// What the page answers when the window is asked to close. Whatever a part of the page holds
// back and has registered with `sendOnClose` is sent at once: a write held back by a timer,
// and the text of an open inline edit, saved as Enter would save it. Every save that failed is
// sent once more (the cause, a full disk say, may have gone meanwhile), and the saves and
// writes under way are waited for, briefly. The answer then tells apart what closing would
// lose (a save or a write that failed) from what is still on its way to the note store (which
// the native side still runs before the program ends), so that the shell can ask the user
// before the window goes. The question comes only from the native shell, through the page's
// side of the bridge. Failed writes that closing did not send are not named: the lists never
// showed their changes, and the fields that held them have closed.
import { sameRecord } from "./recordKeys";
import type { SavedRecord } from "./saves";
import type { AppState, CloseAnswer, ClosingActions, Slice } from "./state";

/** How long closing waits, at most, for the saves it sent and those already under way. */
export const CLOSE_WAIT_MS = 2000;

/**
 * A write that closing started through a registered sender, when no save of the store tracks
 * it (a rename of a workspace, a new to-do): its promise, and how the user knows what it
 * stores, named when it fails or has not answered in time.
 */
export interface CloseWrite {
  done: Promise<unknown>;
  name: string;
}

/** How the user knows a record: a page or a to-do by its title, a setting by its key. */
function recordName({ kind, id }: SavedRecord, { pages, todos }: AppState): string {
  if (kind === "page") return `Page "${pages.find((p) => p.id === id)?.title || "Untitled"}"`;
  if (kind === "todo") return `To-do "${todos.find((t) => t.id === id)?.title || "Untitled"}"`;
  return `Setting ${id}`;
}

type HeldWrite = () => CloseWrite | void;

interface SentWrite extends CloseWrite {
  outcome: "pending" | "stored" | "failed";
}

/** What parts of the page hold back (a timer's write, an open edit); closing sends them now. */
const heldWrites = new Set<HeldWrite>();
/** The writes closing started that have not answered yet (a later question waits for them
 *  too), by the write a sender returned. */
const sentWrites = new Map<CloseWrite, SentWrite>();

/**
 * Registers `send`, which sends at once what a part of the page holds back: a write held back
 * by a timer, or the text of an open inline edit, saved as Enter would. It returns the
 * `CloseWrite` it started when no save of the store tracks that write, else nothing. Returns
 * what forgets `send` again (once the timer has sent it, the edit has ended, or its part of
 * the page is gone).
 */
export function sendOnClose(send: HeldWrite): () => void {
  heldWrites.add(send);
  return () => heldWrites.delete(send);
}

/** Forgets every registered sender and every write closing sent (the store's reset). */
export function forgetCloseWrites(): void {
  heldWrites.clear();
  sentWrites.clear();
}

function sendHeldWrites() {
  for (const send of [...heldWrites]) {
    const write = send();
    // A sender may hand back a write it started before (one still under way): one write.
    if (!write || sentWrites.has(write)) continue;
    const sent: SentWrite = { ...write, outcome: "pending" };
    sentWrites.set(write, sent);
    void write.done
      .then(
        () => (sent.outcome = "stored"),
        () => (sent.outcome = "failed"),
      )
      .finally(() => sentWrites.delete(write));
  }
}

/** Lets every reply that has come in be handled to its end, resends it starts included. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** The records named once, in their order. */
function once(records: SavedRecord[]): SavedRecord[] {
  return records.filter(
    (record, index) => records.findIndex((other) => sameRecord(other, record)) === index,
  );
}

export const closingSlice: Slice<ClosingActions> = (_set, get, saves) => {
  async function closeAnswer(waitMs = CLOSE_WAIT_MS): Promise<CloseAnswer> {
    // Sent first, so that they are among the saves waited for and named below.
    sendHeldWrites();
    const writes = [...sentWrites.values()];
    const underWay = [...saves.underWay.values()];
    for (const failure of get().saveFailures) {
      // A save under way carries a newer state of that record; its reply decides.
      if (!underWay.some((record) => sameRecord(record, failure.record))) void failure.resend();
    }
    const pending = () => [
      ...saves.underWay.keys(),
      ...writes.filter((write) => write.outcome === "pending").map((write) => write.done),
    ];
    let timer: ReturnType<typeof setTimeout> | undefined;
    const wait = Math.max(0, Math.min(CLOSE_WAIT_MS, waitMs));
    const timeUp = new Promise<false>((resolve) => (timer = setTimeout(resolve, wait, false)));
    try {
      for (let waiting = pending(); waiting.length > 0; waiting = pending()) {
        const answered = Promise.allSettled(waiting).then(() => true);
        if (!(await Promise.race([answered, timeUp]))) break;
        await settle();
      }
    } finally {
      clearTimeout(timer);
    }
    const state = get();
    // A record with a save still under way is on its way to the store, whatever failed before.
    const saving = once([...saves.underWay.values()]);
    const failed = once(state.saveFailures.map((failure) => failure.record)).filter(
      (record) => !saving.some((other) => sameRecord(other, record)),
    );
    const named = (outcome: SentWrite["outcome"]) =>
      writes.filter((write) => write.outcome === outcome).map((write) => write.name);
    return {
      unsaved: [...failed.map((record) => recordName(record, state)), ...named("failed")],
      saving: [...saving.map((record) => recordName(record, state)), ...named("pending")],
    };
  }

  return {
    closeAnswer,
    unsavedOnClose: async (waitMs) => {
      const { unsaved, saving } = await closeAnswer(waitMs);
      return [...unsaved, ...saving];
    },
  };
};

/** Gives the shell's side of the bridge the page's answer to its question before closing. */
export function answerCloseQuestions(
  answer: (waitMs?: number) => Promise<CloseAnswer | readonly string[]>,
) {
  window.__QUILLMARSH_TRANSPORT__?.onCloseAsked?.((waitMs) => answer(waitMs));
}
