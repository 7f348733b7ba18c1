// The settings rows: loading them (which restores the page's last state) and saving one.
//
// A row enters `settings` once its save has succeeded, so the value of a save not yet stored
// lives only in what it set (the theme, the view) and here, in the newest value sent per key:
// a load takes that value over the stored one for as long as the tracker counts the key as not
// stored, so that it neither reverts what the user chose nor restores from a value going away.
import { invoke } from "../invoke";
import type { AppState, SettingActions, Slice } from "../state";
import type { Setting } from "../types";
import { loadOutcome } from "./loadOutcome";

/** The last state of the page that the settings rows bring back, applied in a fixed order. */
function restoredState(settings: Setting[]): Partial<AppState> {
  const find = (key: string) => settings.find((row) => row.key === key);
  const restored: Partial<AppState> = { settings };
  const theme = find("theme");
  if (theme) restored.theme = theme.value;
  const lastView = find("last_view");
  const lastPage = find("last_selected_page");
  if (lastView && lastView.value === "todo") {
    restored.currentView = "todo";
  } else if (lastPage && lastPage.value !== "") {
    // Whether the page still exists is not checked: the shell shows its welcome state then.
    restored.selectedPageId = lastPage.value;
    restored.currentView = "editor";
  }
  return restored;
}

/** The loaded rows with the value of each key of `unstored` as last sent (appended if new). */
function withUnstored(
  loaded: Setting[],
  unstored: ReadonlySet<string>,
  sent: ReadonlyMap<string, string>,
): Setting[] {
  if (unstored.size === 0) return loaded;
  const rows = loaded.map((row) => {
    const value = unstored.has(row.key) ? sent.get(row.key) : undefined;
    return value === undefined || value === row.value ? row : { ...row, value };
  });
  for (const key of unstored) {
    const value = sent.get(key);
    if (value !== undefined && !loaded.some((row) => row.key === key)) rows.push({ key, value });
  }
  return rows;
}

export const settingsSlice: Slice<SettingActions> = (set, get, saves) => {
  // Only read for keys the tracker counts as not stored, each of which has been sent since the
  // tracker last forgot: a value left from before a reset is never read.
  const sent = new Map<string, string>();
  return {
    loadSettings: async () => {
      try {
        const { loaded, unstored } = await saves.load("setting", () => invoke("get_all_settings"));
        const settings = withUnstored(loaded, unstored, sent);
        set({ ...restoredState(settings), ...loadOutcome(get, "settings") });
      } catch (error) {
        console.error("Failed to load settings:", error);
        set(loadOutcome(get, "settings", error));
      }
    },

    saveSetting: async (key, value) => {
      sent.set(key, value);
      try {
        await saves.save(
          { kind: "setting", id: key },
          "Failed to save setting:",
          () => invoke("set_setting", { key, value }),
          () =>
            set((state) => {
              const exists = state.settings.some((row) => row.key === key);
              return {
                settings: exists
                  ? state.settings.map((row) => (row.key === key ? { ...row, value } : row))
                  : [...state.settings, { key, value }],
              };
            }),
        );
      } catch (error) {
        console.error("Failed to save setting:", error);
      }
    },
  };
};
