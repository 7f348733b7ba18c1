// What the page answers when the window is asked to close: every save that failed is sent once
// more (the cause, a full disk say, may have gone meanwhile) and the saves under way are waited
// for, briefly; whatever is still not saved then is named, so that the shell can ask the user
// before the window goes. The question comes only from the native shell, through the page's
// side of the bridge.
import { useAppStore } from ".";
import { savesUnderWay } from "./saves";

/** How long closing waits for the saves it sent and those already under way. */
export const CLOSE_WAIT_MS = 2000;

/** How the user knows a record: a page or a to-do by its title, a setting by its key. */
function recordName(record: string): string {
  const colon = record.indexOf(":");
  const kind = record.slice(0, colon);
  const id = record.slice(colon + 1);
  const { pages, todos } = useAppStore.getState();
  if (kind === "page") return `Page "${pages.find((p) => p.id === id)?.title || "Untitled"}"`;
  if (kind === "todo") return `To-do "${todos.find((t) => t.id === id)?.title || "Untitled"}"`;
  return `Setting ${id}`;
}

/** Lets every reply that has come in be handled to its end, resends it starts included. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * Sends the failed saves again and waits up to `waitMs` for every save under way; resolves
 * with the names of the records whose changes are still not stored, oldest failure first.
 */
export async function unsavedOnClose(waitMs = CLOSE_WAIT_MS): Promise<string[]> {
  const underWay = new Set(savesUnderWay.values());
  for (const failure of useAppStore.getState().saveFailures) {
    // A save under way carries a newer state of that record; its reply decides.
    if (!underWay.has(failure.record)) void failure.resend();
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeUp = new Promise<false>((resolve) => (timer = setTimeout(resolve, waitMs, false)));
  try {
    while (savesUnderWay.size > 0) {
      const answered = Promise.allSettled(savesUnderWay.keys()).then(() => true);
      if (!(await Promise.race([answered, timeUp]))) break;
      await settle();
    }
  } finally {
    clearTimeout(timer);
  }
  const records = useAppStore.getState().saveFailures.map((failure) => failure.record);
  for (const record of savesUnderWay.values()) records.push(record);
  return [...new Set(records)].map(recordName);
}

/** Gives the shell's side of the bridge the page's answer to its question before closing. */
export function answerCloseQuestions() {
  window.__QUILLMARSH_TRANSPORT__?.onCloseAsked?.(() => unsavedOnClose());
}
