// What a load of a list leaves in `loadFailures`.
import type { AppState, LoadFailure, StoreGet } from "../state";

/** Records `load`'s outcome in `loadFailures`: its failure, or that it no longer fails. */
export function loadOutcome(
  get: StoreGet,
  load: LoadFailure["load"],
  error?: unknown,
): Partial<AppState> {
  const { loadFailures } = get();
  const others = loadFailures.filter((failure) => failure.load !== load);
  if (error !== undefined) return { loadFailures: [...others, { load, error: String(error) }] };
  return others.length === loadFailures.length ? {} : { loadFailures: others };
}
