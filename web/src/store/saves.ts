// The save tracker: saves of pages, to-dos and settings, the other writes of records (creating,
// renaming, moving and deleting them), and what the window shows when one fails. The store
// builds one tracker from its own `set` and `get` (`createSaveTracker`) and hands it to the
// slices that write records and to closing.
//
// The rules of saves:
// - Saves are numbered in the order they start. Per record, only the reply of its newest save
//   so far decides its state: a late reply to an older save changes nothing.
// - A save that fails stays in `saveFailures` (the window shows it) until a later save of that
//   record succeeds, or the record is deleted.
// - Each save sends the whole record, so a save that failed for a reason that can pass (a full
//   disk, a lock, an I/O error) is sent again by itself, as it was, after a pause that grows
//   with each failure in a row (1 s, 2 s, 4 s, ... up to 30 s), until it succeeds or a newer
//   save of that record has started (that one carries the newer state). A lasting refusal (a
//   foreign key, say) is never sent again by itself.
// - A list loaded again from the store never drops an edit that is not stored yet. A record
//   whose save is still under way, was sent after the load went out, or failed for a reason that
//   can pass keeps its local copy over the loaded one, and its failure and its re-sends, until
//   it is stored, a newer save takes its place, or the record is deleted. Every other record
//   shows what is stored, and a lasting refusal (which nothing sends again) made before the load
//   went out gives way to it.
//
// The other writes change the page's lists only once they have succeeded, so the screen shows
// what is stored even when one fails; its promise rejects with the command's error text, which
// the caller logs. They are numbered with the saves, and:
// - A write that fails stays in `writeFailures` (the window shows it beside the failed saves)
//   until a later write of the same kind of that record succeeds (for a create, a later create
//   of that kind of record), the record is deleted, or its list is loaded again after it; only
//   the reply of the newest write of a kind per record decides. It is never sent again by itself.
import type { RecordKey, RecordKind, WriteTarget } from "./recordKeys";
import { RecordMap, sameRecord } from "./recordKeys";

/** What is saved whole by the tracker: a page, a to-do or a setting. */
export type SavedRecord = RecordKey & { kind: "page" | "todo" | "setting" };

/** A record whose last save failed: the window shows it until a save of that record succeeds. */
export interface SaveFailure {
  record: SavedRecord;
  /** The command's error text. */
  error: string;
  /** Order of the failed save among all saves and writes. */
  seq: number;
  /** Order of this failure among all failures of saves and writes, the newest highest. */
  order: number;
  /** Whether the error can pass by itself, so that sending the same save again may succeed. */
  canPass: boolean;
  /** Sends the failed save again, with the same arguments. */
  resend: () => Promise<void>;
}

export type WriteKind = "create" | "update" | "delete";

/** A write other than a save that failed: the window shows it as it shows failed saves. */
export interface WriteFailure {
  write: WriteKind;
  record: WriteTarget;
  /** The command's error text. */
  error: string;
  /** Order of the failed write among all saves and writes. */
  seq: number;
  /** Order of this failure among all failures of saves and writes, the newest highest. */
  order: number;
}

/** The part of the store's state that the tracker keeps. */
export interface FailureState {
  /** Records whose last save failed, oldest failure first. */
  saveFailures: SaveFailure[];
  /** Writes other than saves whose last attempt failed, oldest failure first. */
  writeFailures: WriteFailure[];
}

type SetFailures = (
  change: Partial<FailureState> | ((state: FailureState) => Partial<FailureState>),
) => void;

export interface SaveTracker {
  /**
   * Sends one save of `record` and keeps `saveFailures` up to date with its outcome. Resolves
   * after a success (once `onSaved` has run); rejects with the command's error text after a
   * failure, which the calling action logs with `logText` (as does a later resend of it).
   */
  save(
    record: SavedRecord,
    logText: string,
    send: () => Promise<unknown>,
    onSaved?: () => void,
  ): Promise<void>;
  /**
   * Sends one write of `record` and keeps `writeFailures` up to date with its outcome; resolves
   * with the command's result, or rejects with its error text. A delete that succeeds forgets
   * every failure of the record, including replies to saves and writes still under way.
   */
  write<T>(write: WriteKind, record: WriteTarget, send: () => Promise<T>): Promise<T>;
  /**
   * Loads records of `kind` from the store. Resolves with the reply and `unstored`, the ids of
   * the records of that kind whose edits are not stored yet (a save under way or sent after the
   * load went out, or a failure that can pass, which keeps being sent again): the caller keeps
   * its own copy of each over the loaded one (`keepUnstored`). The failed writes and the lasting
   * refusals of saves made before the load went out give way to the reply.
   */
  load<T>(kind: RecordKind, load: () => Promise<T>): Promise<Loaded<T>>;
  /** The saves sent and not yet answered, each with its record (what closing waits for). */
  readonly underWay: ReadonlyMap<Promise<unknown>, SavedRecord>;
  /**
   * Forgets every save, write and timer, as at the page's start: a reply to one of them that
   * comes in later changes no failure.
   */
  forget(): void;
}

/** A list loaded by the tracker, with the records of its kind whose edits are not stored yet. */
export interface Loaded<T> {
  loaded: T;
  unstored: ReadonlySet<string>;
}

/**
 * `loaded` with each record of `unstored` replaced by the page's own copy of it in `current`,
 * where it has one: the screen goes on showing the edit that is being stored.
 */
export function keepUnstored<T>(
  loaded: T[],
  unstored: ReadonlySet<string>,
  current: readonly T[],
  idOf: (record: T) => string,
): T[] {
  if (unstored.size === 0) return loaded;
  const own = new Map<string, T>();
  for (const record of current) if (unstored.has(idOf(record))) own.set(idOf(record), record);
  return own.size === 0 ? loaded : loaded.map((record) => own.get(idOf(record)) ?? record);
}

/** The pause before a failed save is sent again, after `failures` failures of it in a row. */
export function retryPause(failures: number): number {
  return Math.min(1000 * 2 ** (failures - 1), 30_000);
}

/**
 * The note store's errors that can pass by themselves (a full disk, a database busy or locked
 * by another program, an I/O error). A save refused for any other reason, a foreign key say,
 * is refused again however often it is sent.
 */
const PASSING_ERRORS =
  /database or disk is full|database is locked|database table is locked|disk I\/O error/;

export function createSaveTracker(set: SetFailures, get: () => FailureState): SaveTracker {
  // Saves and writes are numbered in the order they start; failures in the order they happen.
  // Per record, `startedSave` holds the number of its newest save and `settledSave` that of the
  // newest save whose reply decided the record's state; `settledWrite` does so per kind of write.
  let count = 0;
  let failureCount = 0;
  // Counts the times the tracker was made to forget: a reply from an older round decides nothing.
  let round = 0;
  const startedSave = new RecordMap<number>();
  const settledSave = new RecordMap<number>();
  const settledWrite: Record<WriteKind, RecordMap<number>> = {
    create: new RecordMap(),
    update: new RecordMap(),
    delete: new RecordMap(),
  };
  const underWay = new Map<Promise<unknown>, SavedRecord>();
  /** Per record, the timer that sends its failed save again. */
  const retries = new RecordMap<ReturnType<typeof setTimeout>>();

  function cancelRetry(record: RecordKey) {
    clearTimeout(retries.get(record));
    retries.delete(record);
  }

  function withoutSaveFailure(record: RecordKey) {
    const { saveFailures } = get();
    if (saveFailures.some((f) => sameRecord(f.record, record))) {
      set({ saveFailures: saveFailures.filter((f) => !sameRecord(f.record, record)) });
    }
  }

  function withoutWriteFailures(gone: (failure: WriteFailure) => boolean) {
    const { writeFailures } = get();
    if (writeFailures.some(gone)) set({ writeFailures: writeFailures.filter((f) => !gone(f)) });
  }

  /** Forgets the failures of a deleted record, including replies to those still under way. */
  function dropRecord(record: RecordKey) {
    cancelRetry(record);
    startedSave.delete(record);
    settledSave.set(record, count);
    settledWrite.update.set(record, count);
    settledWrite.delete.set(record, count);
    withoutSaveFailure(record);
    withoutWriteFailures((failure) => sameRecord(failure.record, record));
  }

  async function save(
    record: SavedRecord,
    logText: string,
    send: () => Promise<unknown>,
    onSaved?: () => void,
    failuresBefore = 0,
  ): Promise<void> {
    const seq = ++count;
    const ownRound = round;
    startedSave.set(record, seq);
    const decides = () => ownRound === round && seq > (settledSave.get(record) ?? 0);
    const sending = send();
    underWay.set(sending, record);
    try {
      await sending;
    } catch (error) {
      underWay.delete(sending);
      if (decides()) {
        settledSave.set(record, seq);
        const text = String(error);
        const failures = failuresBefore + 1;
        const resend = () => {
          cancelRetry(record);
          return save(record, logText, send, onSaved, failures).catch((again: unknown) => {
            console.error(logText, again);
          });
        };
        const failure: SaveFailure = {
          record,
          error: text,
          seq,
          order: ++failureCount,
          canPass: PASSING_ERRORS.test(text),
          resend,
        };
        set((state) => ({
          saveFailures: [
            ...state.saveFailures.filter((f) => !sameRecord(f.record, record)),
            failure,
          ],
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
    underWay.delete(sending);
    onSaved?.();
    if (decides()) {
      settledSave.set(record, seq);
      cancelRetry(record);
      withoutSaveFailure(record);
    }
  }

  async function write<T>(action: WriteKind, record: WriteTarget, send: () => Promise<T>) {
    const seq = ++count;
    const ownRound = round;
    const settled = settledWrite[action];
    const decides = () => ownRound === round && seq > (settled.get(record) ?? 0);
    const same = (failure: WriteFailure) =>
      failure.write === action && sameRecord(failure.record, record);
    let result: T;
    try {
      result = await send();
    } catch (error) {
      if (decides()) {
        settled.set(record, seq);
        const failure: WriteFailure = {
          write: action,
          record,
          error: String(error),
          seq,
          order: ++failureCount,
        };
        set((state) => ({
          writeFailures: [...state.writeFailures.filter((f) => !same(f)), failure],
        }));
      }
      throw error;
    }
    if (ownRound !== round) return result;
    if (action === "delete" && record.id !== null) {
      // The record is gone, and with it whatever failed of it.
      dropRecord({ kind: record.kind, id: record.id });
    } else if (decides()) {
      settled.set(record, seq);
      withoutWriteFailures(same);
    }
    return result;
  }

  async function load<T>(kind: RecordKind, loadList: () => Promise<T>): Promise<Loaded<T>> {
    const loadedAfter = count;
    const ownRound = round;
    const loaded = await loadList();
    const unstored = new Set<string>();
    if (ownRound !== round) return { loaded, unstored };
    const { saveFailures } = get();
    for (const [recordKind, id, started] of startedSave.entries()) {
      if (recordKind !== kind || id === null) continue;
      // Sent since the load went out (the reply may not hold it), or not answered yet.
      if (started > loadedAfter || started > (settledSave.get({ kind, id }) ?? 0)) unstored.add(id);
    }
    for (const failure of saveFailures) {
      if (failure.record.kind === kind && failure.canPass) unstored.add(failure.record.id);
    }
    // A lasting refusal is never sent again: the stored record is what there is to show.
    const supersededSave = (f: SaveFailure) =>
      f.record.kind === kind && f.seq <= loadedAfter && !f.canPass;
    if (saveFailures.some(supersededSave)) {
      set({ saveFailures: saveFailures.filter((f) => !supersededSave(f)) });
    }
    withoutWriteFailures((f) => f.record.kind === kind && f.seq <= loadedAfter);
    return { loaded, unstored };
  }

  function forget() {
    round += 1;
    for (const [, , timer] of retries.entries()) clearTimeout(timer);
    retries.clear();
    underWay.clear();
    startedSave.clear();
    settledSave.clear();
    for (const settled of Object.values(settledWrite)) settled.clear();
    count = 0;
    failureCount = 0;
  }

  return {
    save: (record, logText, send, onSaved) => save(record, logText, send, onSaved),
    write,
    load,
    underWay,
    forget,
  };
}
