// A small floating button at the top right corner of the table cell that holds the editor's
// selection, with a menu for inserting columns and rows and deleting the column, the row or the
// whole table. It follows the selection and the document through the editor's events and
// stays on its cell while anything in the page scrolls; its state is its own and goes with it.
import type { ChainedCommands, Editor } from "@tiptap/core";
import { ChevronRight, EllipsisVertical } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { activeAt } from "../../editor/activeAt";

type SubmenuName = "insertColumn" | "insertRow";

interface Position {
  top: number;
  left: number;
}

/** The button stands this far below the cell's top edge... */
const OFFSET_TOP = 2;
/** ...and this far left of its right edge (a 24 px button, 4 px inside the cell). */
const OFFSET_RIGHT = 28;

/** The menu stands this far below the container's top, at its left edge... */
const MENU_TOP = 24;
/** ...and each submenu this far right of the container's left edge, at these heights. */
const SUBMENU_LEFT = 160;
const SUBMENU_TOP: Record<SubmenuName, number> = { insertColumn: 0, insertRow: 32 };

/** A menu's place relative to the container. */
type Offset = Position;

interface Box {
  width: number;
  height: number;
}

/**
 * Where the menu and the open submenu go, relative to the container at `at`, so that both lie
 * inside a window of `view`: where they fit, their usual places; a menu that would leave the
 * window's right edge moves left just enough, one that would leave its bottom goes above the
 * button (or, with no room there either, up just enough); a submenu that would leave the right
 * edge opens on the menu's left side instead, and moves up or down just enough to stay in.
 */
export function menuOffsets(
  at: Position,
  menu: Box,
  submenu: (Box & { name: SubmenuName }) | null,
  view: Box,
): { menu: Offset; submenu: Offset } {
  const fitLeft = (left: number, width: number) =>
    Math.max(-at.left, Math.min(left, view.width - width - at.left));
  const fitTop = (top: number, height: number) =>
    Math.max(-at.top, Math.min(top, view.height - height - at.top));

  const menuLeft = fitLeft(0, menu.width);
  let menuTop = MENU_TOP;
  if (at.top + menuTop + menu.height > view.height) {
    menuTop = at.top - menu.height >= 0 ? -menu.height : fitTop(menuTop, menu.height);
  }
  if (!submenu) return { menu: { top: menuTop, left: menuLeft }, submenu: { top: 0, left: 0 } };

  let subLeft = menuLeft + SUBMENU_LEFT;
  if (at.left + subLeft + submenu.width > view.width) {
    subLeft = fitLeft(menuLeft - submenu.width, submenu.width);
  }
  const subTop = fitTop(menuTop - MENU_TOP + SUBMENU_TOP[submenu.name], submenu.height);
  return { menu: { top: menuTop, left: menuLeft }, submenu: { top: subTop, left: subLeft } };
}

/**
 * The td or th that holds the start of the selection, found from the page node at that
 * position upwards, stopping at the editor's content element; null outside a table.
 */
export function findActiveCell(editor: Editor): HTMLElement | null {
  if (!activeAt(editor, "table")) return null;
  const content = document.querySelector(".editor-content");
  if (!content) return null;
  let node: Node | null = editor.view.domAtPos(editor.state.selection.from).node;
  while (node && node !== content) {
    if (node instanceof HTMLElement && (node.tagName === "TD" || node.tagName === "TH")) {
      return node;
    }
    node = node.parentNode;
  }
  return null;
}

/** True when the cell's row has at least one cell and all of them are header cells. */
export function isHeaderRow(cell: HTMLElement): boolean {
  const row = cell.parentElement;
  if (!(row instanceof HTMLTableRowElement)) return false;
  const cells = Array.from(row.cells);
  return cells.length > 0 && cells.every((c) => c.tagName === "TH");
}

export interface TableControlsProps {
  editor: Editor;
}

export function TableControls({ editor }: TableControlsProps) {
  const cellRef = useRef<HTMLElement | null>(null);
  const [visible, setVisible] = useState(false);
  const [position, setPosition] = useState<Position>({ top: 0, left: 0 });
  const [menuOpen, setMenuOpen] = useState(false);
  const [submenu, setSubmenu] = useState<SubmenuName | null>(null);
  const [headerRow, setHeaderRow] = useState(false);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const submenuRef = useRef<HTMLDivElement | null>(null);
  const [offsets, setOffsets] = useState({
    menu: { top: MENU_TOP, left: 0 },
    submenu: { top: 0, left: SUBMENU_LEFT },
  });

  const place = useCallback(() => {
    const cell = cellRef.current;
    if (!cell) {
      setVisible(false);
      return;
    }
    const box = cell.getBoundingClientRect();
    const top = box.top + OFFSET_TOP;
    const left = box.right - OFFSET_RIGHT;
    // Typing in a cell measures it after every keystroke; where it stays, nothing draws again.
    setPosition((current) =>
      current.top === top && current.left === left ? current : { top, left },
    );
    setVisible(true);
  }, []);

  // Follows the selection and every change of the document.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const update = () => {
      const cell = findActiveCell(editor);
      cellRef.current = cell;
      if (!cell) {
        setVisible(false);
        return;
      }
      setHeaderRow(isHeaderRow(cell));
      // The editor may draw the cell anew for this very transaction; measure after that.
      clearTimeout(timer);
      timer = setTimeout(place, 0);
    };
    update();
    editor.on("selectionUpdate", update);
    editor.on("update", update);
    return () => {
      clearTimeout(timer);
      editor.off("selectionUpdate", update);
      editor.off("update", update);
    };
  }, [editor, place]);

  // Stays on its cell while anything scrolls: the window listener captures the scrolling of
  // every element; the scrolling container is watched directly too.
  useEffect(() => {
    window.addEventListener("scroll", place, true);
    const container = document.querySelector(".editor-container");
    container?.addEventListener("scroll", place);
    return () => {
      window.removeEventListener("scroll", place, true);
      container?.removeEventListener("scroll", place);
    };
  }, [place]);

  const closeMenu = useCallback(() => {
    setMenuOpen(false);
    setSubmenu(null);
  }, []);

  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Element) || !target.closest(".table-controls-container")) {
        closeMenu();
      }
    };
    document.addEventListener("click", onClick);
    return () => document.removeEventListener("click", onClick);
  }, [closeMenu]);

  // Once the menus are drawn and their sizes known (and again wherever the control moves), they
  // are kept inside the window.
  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!visible || !menuOpen || !menu) return;
    const sub = submenuRef.current;
    const next = menuOffsets(
      position,
      { width: menu.offsetWidth, height: menu.offsetHeight },
      submenu && sub ? { name: submenu, width: sub.offsetWidth, height: sub.offsetHeight } : null,
      { width: window.innerWidth, height: window.innerHeight },
    );
    setOffsets((current) =>
      current.menu.top === next.menu.top &&
      current.menu.left === next.menu.left &&
      current.submenu.top === next.submenu.top &&
      current.submenu.left === next.submenu.left
        ? current
        : next,
    );
  }, [visible, menuOpen, submenu, position]);

  const act = (apply: (chain: ChainedCommands) => ChainedCommands) => {
    apply(editor.chain().focus()).run();
    closeMenu();
  };

  if (!visible) return null;

  return (
    <div className="table-controls-container" style={{ top: position.top, left: position.left }}>
      <button
        type="button"
        className="table-controls-button"
        title="Table controls menu"
        onClick={() => (menuOpen ? closeMenu() : setMenuOpen(true))}
      >
        <EllipsisVertical size={16} />
      </button>
      {menuOpen && (
        <div className="table-controls-menu" style={offsets.menu} ref={menuRef}>
          <div
            className="menu-item"
            onMouseEnter={() => setSubmenu("insertColumn")}
            onClick={() => setSubmenu("insertColumn")}
          >
            Insert Column
            <ChevronRight size={14} />
          </div>
          <div
            className="menu-item"
            onMouseEnter={() => setSubmenu("insertRow")}
            onClick={() => setSubmenu("insertRow")}
          >
            Insert Row
            <ChevronRight size={14} />
          </div>
          <div className="menu-divider" />
          <div
            className="menu-item delete"
            onMouseEnter={() => setSubmenu(null)}
            onClick={() => act((c) => c.deleteColumn())}
          >
            Delete Column
          </div>
          <div
            className="menu-item delete"
            onMouseEnter={() => setSubmenu(null)}
            onClick={() => act((c) => c.deleteRow())}
          >
            Delete Row
          </div>
          <div className="menu-divider" />
          <div className="menu-item delete" onClick={() => act((c) => c.deleteTable())}>
            Delete Table
          </div>
        </div>
      )}
      {menuOpen && submenu === "insertColumn" && (
        <div className="table-controls-submenu" style={offsets.submenu} ref={submenuRef}>
          <div className="menu-item" onClick={() => act((c) => c.addColumnBefore())}>
            Insert Left
          </div>
          <div className="menu-item" onClick={() => act((c) => c.addColumnAfter())}>
            Insert Right
          </div>
        </div>
      )}
      {menuOpen && submenu === "insertRow" && (
        <div className="table-controls-submenu" style={offsets.submenu} ref={submenuRef}>
          <div
            className={headerRow ? "menu-item disabled" : "menu-item"}
            aria-disabled={headerRow}
            onClick={() => {
              // No row may stand above a header row; the menu stays open.
              if (!headerRow) act((c) => c.addRowBefore());
            }}
          >
            Insert Above
          </div>
          <div className="menu-item" onClick={() => act((c) => c.addRowAfter())}>
            Insert Below
          </div>
        </div>
      )}
    </div>
  );
}
