// The application shell: the resizable sidebar column, the main area (to-do view, the page
// editor for the selected page, or the welcome state) and the two dialogs that are always
// mounted. It starts the page's loads, applies the theme and saves every page edit at once.
import { useCallback, useEffect, useState } from "react";
import { useAppStore } from "../../store";
import { PageEditor } from "../PageEditor";
import { SearchModal } from "../SearchModal";
import { SettingsModal } from "../SettingsModal";
import { Sidebar } from "../Sidebar";
import { TodoList } from "../TodoList";
import { applyTheme } from "./theme";

export const MIN_SIDEBAR_WIDTH = 200;
export const MAX_SIDEBAR_WIDTH = 500;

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

export function AppLayout() {
  const {
    pages,
    selectedPageId,
    sidebarWidth,
    theme,
    currentView,
    loadWorkspaces,
    loadPages,
    loadSettings,
    loadTodos,
    setSidebarWidth,
    updatePage,
  } = useAppStore();
  const [isDragging, setIsDragging] = useState(false);

  // The four loads go out one after the other without waiting; the sidebar's own version call,
  // made by its effect, runs just before (child effects run first).
  useEffect(() => {
    void loadWorkspaces();
    void loadPages();
    void loadSettings();
    void loadTodos();
  }, []); // only when the shell is first shown

  useEffect(() => applyTheme(theme), [theme]);

  useEffect(() => {
    if (!isDragging) return;
    const onMove = (event: MouseEvent) => {
      setSidebarWidth(Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, event.clientX)));
    };
    const onUp = () => {
      setIsDragging(false);
      document.body.style.cursor = "";
      document.body.style.userSelect = "";
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    return () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
    };
  }, [isDragging, setSidebarWidth]);

  const startResize = () => {
    setIsDragging(true);
    document.body.style.cursor = "col-resize";
    document.body.style.userSelect = "none";
  };

  // Each edit saves the record as the store holds it at that moment, with the one field
  // replaced, so a title change and a content change never undo each other.
  const saveField = useCallback(
    (id: string, field: "content" | "title", value: string) => {
      const current = useAppStore.getState().pages.find((page) => page.id === id);
      if (current) void updatePage({ ...current, [field]: value });
    },
    [updatePage],
  );

  const selectedPage =
    selectedPageId === null ? undefined : pages.find((page) => page.id === selectedPageId);

  let main;
  if (currentView === "todo") {
    main = <TodoList />;
  } else if (selectedPage) {
    const id = selectedPage.id;
    main = (
      <PageEditor
        key={id}
        content={selectedPage.content ?? ""}
        title={selectedPage.title}
        onChange={(content: string) => saveField(id, "content", content)}
        onTitleChange={(title: string) => saveField(id, "title", title)}
      />
    );
  } else {
    main = <WelcomeState />;
  }

  return (
    <div className="layout">
      <div className="sidebar-container" style={{ width: `${sidebarWidth}px` }}>
        <Sidebar />
      </div>
      <div className="resizer" onMouseDown={startResize} />
      <div className="main-content">{main}</div>
      <SearchModal />
      <SettingsModal />
    </div>
  );
}
