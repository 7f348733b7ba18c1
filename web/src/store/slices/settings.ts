// The settings rows: loading them (which restores the page's last state) and saving one.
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

export const settingsSlice: Slice<SettingActions> = (set, get, saves) => ({
  loadSettings: async () => {
    try {
      const settings = await invoke("get_all_settings");
      set({ ...restoredState(settings), ...loadOutcome(get, "settings") });
    } catch (error) {
      console.error("Failed to load settings:", error);
      set(loadOutcome(get, "settings", error));
    }
  },

  saveSetting: async (key, value) => {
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
});
