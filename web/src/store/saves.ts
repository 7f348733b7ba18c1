// Saves of pages, to-dos and settings, and what the window shows when one fails.
//
// The rules:
// - Saves are numbered in the order they start. Per record, only the reply of its newest save
//   so far decides its state: a late reply to an older save changes nothing.
// - A save that fails stays in `saveFailures` (the window shows it) until a later save of that
//   record succeeds, or the record is deleted.
// - Each save sends the whole record, so a save that failed for a reason that can pass (a full
//   disk, a lock, an I/O error) is sent again by itself, as it was, after a pause that grows
//   with each failure in a row (1 s, 2 s, 4 s, ... up to 30 s), until it succeeds or a newer
//   save of that record has started (that one carries the newer state). A lasting refusal (a
//   foreign key, say) is never sent again by itself.
// - A list loaded again from the store supersedes the failed saves of its records made before it
//   was asked for, and keeps the local copy of a record saved after: the screen shows what is
//   stored.
import { useAppStore } from ".";
import { invoke, invokeJson } from "./invoke";
import { objectJson } from "./jsonText";
import type { Page, Todo } from "./types";

/** A record whose last save failed: the window shows it until a save of that record succeeds. */
export interface SaveFailure {
  /** Which record: "page:" or "todo:" and its id, or "setting:" and its key. */
  record: string;
  /** The command's error text. */
  error: string;
  /** Order of the failed save among all saves. */
  seq: number;
  /** Whether the error can pass by itself, so that sending the same save again may succeed. */
  canPass: boolean;
  /** Sends the failed save again, with the same arguments. */
  resend: () => Promise<void>;
}

/** The pause before a failed save is sent again, after `failures` failures of it in a row. */
export function retryPause(failures: number): number {
  return Math.min(1000 * 2 ** (failures - 1), 30_000);
}

// Per record, `startedSave` holds the number of its newest save and `settledSave` that of the
// newest save whose reply decided the record's state.
let saveCount = 0;
const startedSave = new Map<string, number>();
const settledSave = new Map<string, number>();

/**
 * The note store's errors that can pass by themselves (a full disk, a database busy or locked
 * by another program, an I/O error). A save refused for any other reason, a foreign key say,
 * is refused again however often it is sent.
 */
const PASSING_ERRORS =
  /database or disk is full|database is locked|database table is locked|disk I\/O error/;

/** The saves sent and not yet answered, each with its record (what closing the window waits for). */
export const savesUnderWay = new Map<Promise<unknown>, string>();

/** Per record, the timer that sends its failed save again. */
const retries = new Map<string, ReturnType<typeof setTimeout>>();

function cancelRetry(record: string) {
  clearTimeout(retries.get(record));
  retries.delete(record);
}

/** Forgets every save and its timer, as at the page's start (for tests that start afresh). */
export function forgetSaves() {
  for (const timer of retries.values()) clearTimeout(timer);
  retries.clear();
  savesUnderWay.clear();
  startedSave.clear();
  settledSave.clear();
  saveCount = 0;
}

function withoutFailure(record: string) {
  const { saveFailures } = useAppStore.getState();
  if (saveFailures.some((f) => f.record === record)) {
    useAppStore.setState({ saveFailures: saveFailures.filter((f) => f.record !== record) });
  }
}

/**
 * Sends one save of `record` and keeps `saveFailures` up to date with its outcome. Resolves
 * after a success; rejects with the command's error text after a failure, which the calling
 * action logs with `logText` (as does a later resend of it).
 */
async function trackedSave(
  record: string,
  logText: string,
  send: () => Promise<unknown>,
  onSaved?: () => void,
  failuresBefore = 0,
): Promise<void> {
  const seq = ++saveCount;
  startedSave.set(record, seq);
  const decides = () => seq > (settledSave.get(record) ?? 0);
  const sending = send();
  savesUnderWay.set(sending, record);
  try {
    await sending;
  } catch (error) {
    savesUnderWay.delete(sending);
    if (decides()) {
      settledSave.set(record, seq);
      const text = String(error);
      const failures = failuresBefore + 1;
      const resend = () => {
        cancelRetry(record);
        return trackedSave(record, logText, send, onSaved, failures).catch((again: unknown) => {
          console.error(logText, again);
        });
      };
      const failure: SaveFailure = {
        record,
        error: text,
        seq,
        canPass: PASSING_ERRORS.test(text),
        resend,
      };
      useAppStore.setState((state) => ({
        saveFailures: [...state.saveFailures.filter((f) => f.record !== record), failure],
      }));
      cancelRetry(record);
      if (failure.canPass) {
        retries.set(
          record,
          setTimeout(() => {
            retries.delete(record);
            // A newer save of the record carries its newer state, and decides on its own.
            if (startedSave.get(record) === seq) void resend();
          }, retryPause(failures)),
        );
      }
    }
    throw error;
  }
  savesUnderWay.delete(sending);
  onSaved?.();
  if (decides()) {
    settledSave.set(record, seq);
    cancelRetry(record);
    withoutFailure(record);
  }
}

/** Forgets the failed saves of a deleted record, including replies to saves still under way. */
export function dropFailure(record: string) {
  cancelRetry(record);
  startedSave.delete(record);
  settledSave.set(record, saveCount);
  withoutFailure(record);
}

/**
 * Loads a list of records from the store so that the screen shows what is stored: the reply
 * supersedes every failed save of such a record made before the load went out (nothing sends
 * it again), while a record saved since keeps its newer copy, which that save is storing.
 */
export async function loadRecords<T>(
  prefix: string,
  idOf: (record: T) => string,
  load: () => Promise<T[]>,
  current: () => readonly T[],
): Promise<T[]> {
  const loadedAfter = saveCount;
  const loaded = await load();
  const newer = new Map<string, T>();
  for (const record of current()) {
    if ((startedSave.get(prefix + idOf(record)) ?? 0) > loadedAfter)
      newer.set(idOf(record), record);
  }
  const { saveFailures } = useAppStore.getState();
  const superseded = (f: SaveFailure) => f.record.startsWith(prefix) && f.seq <= loadedAfter;
  for (const failure of saveFailures) if (superseded(failure)) cancelRetry(failure.record);
  if (saveFailures.some(superseded)) {
    useAppStore.setState({ saveFailures: saveFailures.filter((f) => !superseded(f)) });
  }
  return newer.size === 0 ? loaded : loaded.map((record) => newer.get(idOf(record)) ?? record);
}

export function sendPage(page: Page): Promise<void> {
  return trackedSave(`page:${page.id}`, "Failed to save page:", () =>
    // Written key by key so that a long page document, whose escaped form the editor keeps in
    // pieces, is not escaped afresh: the same text as `JSON.stringify` of the record.
    invokeJson("update_page", () =>
      objectJson([
        ["id", page.id],
        ["title", page.title],
        ["content", page.content],
        ["workspaceId", page.workspace_id],
        ["parentPageId", page.parent_page_id],
        ["position", page.position],
      ]),
    ),
  );
}

export function sendTodo(todo: Todo): Promise<void> {
  return trackedSave(`todo:${todo.id}`, "Failed to update todo:", () =>
    invoke("update_todo", {
      id: todo.id,
      title: todo.title,
      completed: todo.completed,
      position: todo.position,
      dueDate: todo.due_date,
      tags: todo.tags ?? [],
    }),
  );
}

export function sendSetting(key: string, value: string): Promise<void> {
  return trackedSave(
    `setting:${key}`,
    "Failed to save setting:",
    () => invoke("set_setting", { key, value }),
    () =>
      useAppStore.setState((state) => {
        const exists = state.settings.some((row) => row.key === key);
        return {
          settings: exists
            ? state.settings.map((row) => (row.key === key ? { ...row, value } : row))
            : [...state.settings, { key, value }],
        };
      }),
  );
}
