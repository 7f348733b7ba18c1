// The search dialog: one search of the pages' titles and content per change of the input, the
// results in the order of the reply, Ctrl/Meta+K to toggle it from anywhere and Escape to close.
// Its open flag, query and results are the store's, so closing it clears them.
//
// A search can answer with thousands of pages. The list shows the first rows at once and adds
// the others a chunk per frame, so the first rows are painted soon after the reply and typing
// stays responsive; a newer reply starts over with its own rows.
import { FileText, Search, X } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useFocusReturn } from "../../hooks/focusReturn";
import { useAppStore, type Page } from "../../store";

/** Rows rendered with the reply itself; the rest follow `ROWS_PER_FRAME` at a time. */
export const FIRST_ROWS = 50;
export const ROWS_PER_FRAME = 100;

let dateFormat: Intl.DateTimeFormat | undefined;

/**
 * The date part of a record's time stamp, in the web view's local time zone and format: the
 * text of `toLocaleDateString()`, from one formatter made once (making one per row is what
 * that call costs).
 */
function localDate(timestamp: string): string {
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return date.toLocaleDateString();
  dateFormat ??= new Intl.DateTimeFormat();
  return dateFormat.format(date);
}

/**
 * How many of `results` to render now: `FIRST_ROWS` when they arrive, then `ROWS_PER_FRAME`
 * more at each animation frame until all are there. New results start the count over and
 * cancel the frame still pending for the old ones.
 */
export function useRowsShown(results: readonly Page[]): number {
  const initial = (list: readonly Page[]) => ({
    results: list,
    count: Math.min(list.length, FIRST_ROWS),
  });
  const [shown, setShown] = useState(() => initial(results));
  let current = shown;
  if (shown.results !== results) {
    current = initial(results);
    setShown(current);
  }
  const { count } = current;
  useEffect(() => {
    if (count >= results.length) return;
    const frame = requestAnimationFrame(() =>
      setShown({ results, count: Math.min(results.length, count + ROWS_PER_FRAME) }),
    );
    return () => cancelAnimationFrame(frame);
  }, [results, count]);
  return count;
}

const ResultRow = memo(function ResultRow({
  page,
  onChoose,
}: {
  page: Page;
  onChoose: (id: string) => void;
}) {
  return (
    <button type="button" className="search-result-item" onClick={() => onChoose(page.id)}>
      <FileText size={16} strokeWidth={1.5} className="search-result-icon-element" />
      <div className="search-result-content">
        <div className="search-result-title">{page.title}</div>
        <div className="search-result-date">{localDate(page.updated_at)}</div>
      </div>
    </button>
  );
});

export function SearchModal() {
  const { isSearchOpen, searchQuery, searchResults, closeSearch, search, selectPage } = useAppStore(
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
  const dialogRef = useRef<HTMLDivElement>(null);
  // However it closes, the dialog gives the focus back to where it was (a result that opens
  // another page leaves that place behind, and with it nothing to give back).
  useFocusReturn(isSearchOpen, dialogRef);
  const rowsShown = useRowsShown(searchResults);
  const choose = useCallback(
    (id: string) => {
      selectPage(id);
      closeSearch();
    },
    [selectPage, closeSearch],
  );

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
    <div className="search-overlay" onClick={closeSearch} ref={dialogRef}>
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
          <button
            type="button"
            className="search-close-btn"
            aria-label="Close"
            onClick={closeSearch}
          >
            <X size={16} strokeWidth={1.5} />
          </button>
        </div>
        {searchQuery !== "" && (
          <div className="search-results">
            {searchResults.length === 0 ? (
              <div className="search-empty">No results for "{searchQuery}"</div>
            ) : (
              searchResults
                .slice(0, rowsShown)
                .map((page) => <ResultRow key={page.id} page={page} onChoose={choose} />)
            )}
          </div>
        )}
      </div>
    </div>
  );
}
