// The page's view: the open page or the to-do view, the theme, the sidebar's width, the
// settings dialog and the URL dialog. Only the open view and the theme are saved, as settings.
import { CLOSED_MODAL, type Slice, type ViewActions } from "../state";

export const viewSlice: Slice<ViewActions> = (set, get) => ({
  selectPage: (id) => {
    set({ selectedPageId: id, currentView: "editor" });
    if (id) {
      // Both saves start now, one after the other; neither is waited for.
      void get().saveSetting("last_selected_page", id);
      void get().saveSetting("last_view", "editor");
    }
  },

  setSidebarWidth: (width) => set({ sidebarWidth: width }),

  setTheme: (theme) => {
    set({ theme });
    void get().saveSetting("theme", theme);
  },

  setCurrentView: (view) => {
    set(view === "todo" ? { currentView: view, selectedPageId: null } : { currentView: view });
    void get().saveSetting("last_view", view);
  },

  openSettings: () => set({ isSettingsOpen: true }),

  closeSettings: () => set({ isSettingsOpen: false }),

  openLinkModal: (defaultValue, context) =>
    set({ modalState: { type: "link", isOpen: true, defaultValue: defaultValue ?? "", context } }),

  openImageModal: (context) =>
    set({ modalState: { type: "image", isOpen: true, defaultValue: "", context } }),

  closeModal: () => set({ modalState: CLOSED_MODAL }),
});
