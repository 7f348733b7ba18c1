// Which record a save or another write concerns, by its kind and its id: a workspace, a page or
// a to-do by its id, a setting by its key.

export type RecordKind = "workspace" | "page" | "todo" | "setting";

export interface RecordKey {
  kind: RecordKind;
  /** The record's id; a setting's key. */
  id: string;
}

/** What a write concerns: a record, or with `id` null a record of that kind still to be made. */
export interface WriteTarget {
  kind: Exclude<RecordKind, "setting">;
  id: string | null;
}

export function sameRecord(a: RecordKey | WriteTarget, b: RecordKey | WriteTarget): boolean {
  return a.kind === b.kind && a.id === b.id;
}

/** Values by record, kind by kind. */
export class RecordMap<V> {
  private readonly kinds = new Map<RecordKind, Map<string | null, V>>();

  get(record: RecordKey | WriteTarget): V | undefined {
    return this.kinds.get(record.kind)?.get(record.id);
  }

  set(record: RecordKey | WriteTarget, value: V): void {
    let ids = this.kinds.get(record.kind);
    if (!ids) this.kinds.set(record.kind, (ids = new Map()));
    ids.set(record.id, value);
  }

  delete(record: RecordKey | WriteTarget): void {
    this.kinds.get(record.kind)?.delete(record.id);
  }

  /** Every value, with its record's kind and id. */
  *entries(): IterableIterator<[RecordKind, string | null, V]> {
    for (const [kind, ids] of this.kinds) for (const [id, value] of ids) yield [kind, id, value];
  }

  clear(): void {
    this.kinds.clear();
  }
}
