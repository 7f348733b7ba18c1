// The main area: the to-do view, the page editor for the selected page, or the welcome state.
// The editor is handed the selected page as the store holds it at each render; its own saves
// come back as texts it knows, so only a change made elsewhere replaces its document.
import { useCallback } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../store";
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

export function MainContent() {
  // The selected page as the store holds it now: after the editor's own saves that is the
  // editor's own text, which it recognises and leaves alone.
  const { currentView, id, title, content } = useAppStore(
    useShallow((state) => {
      const page =
        state.selectedPageId === null
          ? undefined
          : state.pages.find((candidate) => candidate.id === state.selectedPageId);
      return {
        currentView: state.currentView,
        id: page?.id,
        title: page?.title ?? "",
        content: page?.content ?? "",
      };
    }),
  );

  // Each edit saves the record as the store holds it at that moment, with the one field
  // replaced, so a title change and a content change never undo each other.
  const saveField = useCallback((pageId: string, field: "content" | "title", value: string) => {
    const { pages, updatePage } = useAppStore.getState();
    const current = pages.find((page) => page.id === pageId);
    if (current) void updatePage({ ...current, [field]: value });
  }, []);

  if (currentView === "todo") return <TodoList />;
  if (id === undefined) return <WelcomeState />;
  return (
    <PageEditor
      key={id}
      content={content}
      title={title}
      onChange={(text: string) => saveField(id, "content", text)}
      onTitleChange={(text: string) => saveField(id, "title", text)}
    />
  );
}
