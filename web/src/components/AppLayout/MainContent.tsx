// The main area: the to-do view, the page editor for the selected page, or the welcome state.
//
// Only the view and the selected page's id render this area again. The page's content and title
// reach the editor through subscriptions to the store instead: each keystroke replaces the
// store's record, and drawing the whole view again for it would cost a React commit per key
// (which, while the editor has the focus, measures the selection across the whole document).
// The editor's own saves come back as texts it knows, so only a change made elsewhere replaces
// its document.
import { useCallback } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore, type AppState } from "../../store";
import { PageEditor } from "../PageEditor";
import { TodoList } from "../TodoList";

function WelcomeState() {
  return (
    <div className="empty-state">
      <div className="empty-state-content">
        <h2>Welcome to QuillMarsh</h2>
        <p>Select a page from the sidebar or create a new one to get started.</p>
        <p className="empty-state-hint">
          Press <kbd>Ctrl</kbd> + <kbd>K</kbd> to search
        </p>
      </div>
    </div>
  );
}

type StoredField = "content" | "title";

/** Field `field` of page `id` in `pages` as stored; empty text for none (or no such page). */
function storedField(pages: AppState["pages"], id: string, field: StoredField): string {
  return pages.find((page) => page.id === id)?.[field] ?? "";
}

/**
 * Hands `listener` field `field` of page `id` as the store holds it now, and again at each
 * change of it, until the returned function is called.
 */
function fieldChanges(id: string, field: StoredField, listener: (text: string) => void) {
  let last = storedField(useAppStore.getState().pages, id, field);
  listener(last);
  return useAppStore.subscribe((state, previous) => {
    if (state.pages === previous.pages) return;
    const text = storedField(state.pages, id, field);
    if (text === last) return;
    last = text;
    listener(text);
  });
}

/** The selected page's editor, made once per page: it learns of later changes by itself. */
function SelectedPage({ id }: { id: string }) {
  // Each edit saves the record as the store holds it at that moment, with the one field
  // replaced, so a title change and a content change never undo each other.
  const saveField = useCallback(
    (field: StoredField, value: string) => {
      const { pages, updatePage } = useAppStore.getState();
      const current = pages.find((page) => page.id === id);
      if (current) void updatePage({ ...current, [field]: value });
    },
    [id],
  );
  const onChange = useCallback((text: string) => saveField("content", text), [saveField]);
  const onTitleChange = useCallback((text: string) => saveField("title", text), [saveField]);
  const contentChanges = useCallback(
    (listener: (text: string) => void) => fieldChanges(id, "content", listener),
    [id],
  );
  const titleChanges = useCallback(
    (listener: (text: string) => void) => fieldChanges(id, "title", listener),
    [id],
  );

  // Read as the store holds them at this render (once per page); later changes come through
  // `contentChanges` and `titleChanges`.
  const { pages } = useAppStore.getState();
  return (
    <PageEditor
      content={storedField(pages, id, "content")}
      contentChanges={contentChanges}
      title={storedField(pages, id, "title")}
      titleChanges={titleChanges}
      onChange={onChange}
      onTitleChange={onTitleChange}
    />
  );
}

export function MainContent() {
  const { currentView, id } = useAppStore(
    useShallow((state) => {
      const page =
        state.selectedPageId === null
          ? undefined
          : state.pages.find((candidate) => candidate.id === state.selectedPageId);
      return { currentView: state.currentView, id: page?.id };
    }),
  );

  if (currentView === "todo") return <TodoList />;
  if (id === undefined) return <WelcomeState />;
  return <SelectedPage key={id} id={id} />;
}
