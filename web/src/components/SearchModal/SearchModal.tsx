// The search dialog: one search of the pages' titles and content per change of the input, the
// results in the order of the reply, Ctrl/Meta+K to toggle it from anywhere and Escape to close.
// Its open flag, query and results are the store's, so closing it clears them.
import { FileText, Search, X } from "lucide-react";
import { useEffect, useRef } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../store";

/** The date part of a record's time stamp, in the web view's local time zone and format. */
function localDate(timestamp: string): string {
  return new Date(timestamp).toLocaleDateString();
}

export function SearchModal() {
  const { isSearchOpen, searchQuery, searchResults, closeSearch, search, selectPage } =
    useAppStore(
      useShallow((state) => ({
        isSearchOpen: state.isSearchOpen,
        searchQuery: state.searchQuery,
        searchResults: state.searchResults,
        closeSearch: state.closeSearch,
        search: state.search,
        selectPage: state.selectPage,
      })),
    );
  const inputRef = useRef<HTMLInputElement>(null);

  // Present the whole time, so the shortcut also works while the dialog is closed and while
  // the focus is in the editor.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const state = useAppStore.getState();
      if ((event.ctrlKey || event.metaKey) && event.key === "k") {
        event.preventDefault();
        if (state.isSearchOpen) state.closeSearch();
        else state.openSearch();
      } else if (event.key === "Escape" && state.isSearchOpen) {
        state.closeSearch();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  useEffect(() => {
    if (isSearchOpen) inputRef.current?.focus();
  }, [isSearchOpen]);

  if (!isSearchOpen) return null;

  return (
    <div className="search-overlay" onClick={closeSearch}>
      <div className="search-modal" onClick={(event) => event.stopPropagation()}>
        <div className="search-input-wrapper">
          <Search size={20} strokeWidth={1.5} className="search-icon-element" />
          <input
            ref={inputRef}
            type="text"
            className="search-input"
            placeholder="Search pages..."
            value={searchQuery}
            onChange={(event) => void search(event.target.value)}
          />
          <button type="button" className="search-close-btn" onClick={closeSearch}>
            <X size={16} strokeWidth={1.5} />
          </button>
        </div>
        {searchQuery !== "" && (
          <div className="search-results">
            {searchResults.length === 0 ? (
              <div className="search-empty">No results for "{searchQuery}"</div>
            ) : (
              searchResults.map((page) => (
                <button
                  key={page.id}
                  type="button"
                  className="search-result-item"
                  onClick={() => {
                    selectPage(page.id);
                    closeSearch();
                  }}
                >
                  <FileText size={16} strokeWidth={1.5} className="search-result-icon-element" />
                  <div className="search-result-content">
                    <div className="search-result-title">{page.title}</div>
                    <div className="search-result-date">{localDate(page.updated_at)}</div>
                  </div>
                </button>
              ))
            )}
          </div>
        )}
      </div>
    </div>
  );
}
