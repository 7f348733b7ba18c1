// Which tree nodes are open: the sidebar's own state, kept across restarts in the setting
// "expanded_nodes" as a JSON array of node ids in the order they were opened.
//
// The stored set is read once, when the settings first arrive; from then on every change is
// written back 500 ms after the last change of a burst, so a run of clicks costs one save (or at
// once when the window is asked to close, so that the last burst is not forgotten). The
// first write follows the load itself, which also replaces a stored value that could not be
// read. Before the settings have arrived nothing is written, and after their load failed
// nothing is read or written at all (a setting saved meanwhile fills the list, yet the stored
// set was never read), so a store that failed to load its settings never has its stored set
// overwritten.
import { useCallback, useEffect, useRef, useState } from "react";
import { sendOnClose, type Setting } from "../../store";

export const EXPANDED_NODES_KEY = "expanded_nodes";
export const SAVE_DELAY_MS = 500;

/**
 * The ids held in a stored "expanded_nodes" value, or null when the value is to be ignored
 * (not JSON, or a number, boolean or object). JSON null gives no ids; a JSON string, being
 * iterable, gives its characters. Array elements that are not strings cannot be node ids and
 * are dropped.
 */
export function parseExpandedNodes(value: string): string[] | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    return null;
  }
  if (parsed === null) return [];
  if (typeof parsed === "string") return [...parsed];
  if (Array.isArray(parsed)) return parsed.filter((id): id is string => typeof id === "string");
  return null;
}

export interface ExpandedNodes {
  expanded: ReadonlySet<string>;
  isExpanded: (id: string) => boolean;
  /** Opens a closed node, closes an open one. */
  toggle: (id: string) => void;
  /** Opens a node; one already open stays where it is in the order. */
  expand: (id: string) => void;
}

/**
 * The expanded set, loaded from `settings` when they first arrive (a non-empty list) and
 * saved through `saveSetting` after each burst of changes; neither once `settingsFailed`
 * says that the settings could not be loaded.
 */
export function useExpandedNodes(
  settings: readonly Setting[],
  saveSetting: (key: string, value: string) => Promise<void>,
  settingsFailed = false,
): ExpandedNodes {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [loaded, setLoaded] = useState(false);
  const saveRef = useRef(saveSetting);
  saveRef.current = saveSetting;

  // Loaded in the render that first sees the settings, so the tree is drawn once, already open,
  // rather than closed first and open one commit later.
  if (!loaded && !settingsFailed && settings.length > 0) {
    const row = settings.find((setting) => setting.key === EXPANDED_NODES_KEY);
    const ids = row ? parseExpandedNodes(row.value) : null;
    if (ids) setExpanded(new Set(ids));
    setLoaded(true);
  }

  useEffect(() => {
    if (!loaded) return;
    const write = () => {
      clearTimeout(timer);
      forget();
      void saveRef.current(EXPANDED_NODES_KEY, JSON.stringify([...expanded]));
    };
    const timer = setTimeout(write, SAVE_DELAY_MS);
    const forget = sendOnClose(write);
    return () => {
      clearTimeout(timer);
      forget();
    };
  }, [expanded, loaded]);

  const toggle = useCallback((id: string) => {
    setExpanded((previous) => {
      const next = new Set(previous);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);

  const expand = useCallback((id: string) => {
    setExpanded((previous) => (previous.has(id) ? previous : new Set(previous).add(id)));
  }, []);

  const isExpanded = useCallback((id: string) => expanded.has(id), [expanded]);

  return { expanded, isExpanded, toggle, expand };
}
