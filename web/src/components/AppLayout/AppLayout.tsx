// The application shell: the resizable sidebar column, the main area (to-do view, the page
// editor for the selected page, or the welcome state) and the two dialogs that are always
// mounted. It starts the page's loads, applies the theme and saves every page edit at once;
// a failed save shows in the notice at the window's edge whichever view is up.
//
// Each part reads only the store fields it shows: every keystroke in the editor replaces
// `pages`, which renders the main area again and nothing else.
import { useEffect, useState, type MouseEvent as ReactMouseEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../store";
import { SaveNotice } from "../SaveNotice";
import { SearchModal } from "../SearchModal";
import { SettingsModal } from "../SettingsModal";
import { Sidebar } from "../Sidebar";
import { afterFirstFrame } from "../../afterFirstFrame";
import { MainContent } from "./MainContent";
import { applyTheme } from "./theme";

export const MIN_SIDEBAR_WIDTH = 200;
export const MAX_SIDEBAR_WIDTH = 500;

export function AppLayout() {
  const { sidebarWidth, theme, setSidebarWidth } = useAppStore(
    useShallow((state) => ({
      sidebarWidth: state.sidebarWidth,
      theme: state.theme,
      setSidebarWidth: state.setSidebarWidth,
    })),
  );
  const [isDragging, setIsDragging] = useState(false);

  // The four loads go out one after the other without waiting; the sidebar's own version call,
  // made by its effect, goes before them (child effects run first).
  useEffect(() => {
    afterFirstFrame(() => {
      const { loadWorkspaces, loadPages, loadSettings, loadTodos } = useAppStore.getState();
      void loadWorkspaces();
      void loadPages();
      void loadSettings();
      void loadTodos();
    });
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

  const startResize = (event: ReactMouseEvent) => {
    // Without this the press may begin a drag of the tree row beside the resizer, and the
    // drag swallows the mouseup that ends the resize.
    event.preventDefault();
    setIsDragging(true);
    document.body.style.cursor = "col-resize";
    document.body.style.userSelect = "none";
  };

  return (
    <div className="layout">
      <div className="sidebar-container" style={{ width: `${sidebarWidth}px` }}>
        <Sidebar />
      </div>
      <div className="resizer" onMouseDown={startResize} />
      <div className="main-content">
        <MainContent />
      </div>
      <SaveNotice />
      <SearchModal />
      <SettingsModal />
    </div>
  );
}
