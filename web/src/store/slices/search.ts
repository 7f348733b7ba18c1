// The search dialog: opening and closing it, and searching the pages as the query changes.
import { invoke } from "../invoke";
import type { SearchActions, Slice } from "../state";

export const searchSlice: Slice<SearchActions> = (set) => {
  /** Counts the dialog's closings, so that a reply can tell whether it is still wanted. */
  let session = 0;
  return {
    openSearch: () => set({ isSearchOpen: true }),

    closeSearch: () => {
      session += 1;
      set({ isSearchOpen: false, searchQuery: "", searchResults: [] });
    },

    search: async (query) => {
      if (query.trim() === "") {
        set({ searchQuery: query, searchResults: [] });
        return;
      }
      set({ searchQuery: query });
      const asked = session;
      try {
        // Sent exactly as typed: the note store's own matching decides what spaces mean.
        const searchResults = await invoke("search_pages", { query });
        // A reply to a dialog that has closed since belongs to nothing on the screen.
        if (asked === session) set({ searchResults });
      } catch (error) {
        console.error("Search failed:", error);
      }
    },
  };
};
