// Open state and placement of one toolbar dropdown. Menus are fixed-positioned and grow
// upwards from their button, because the toolbar sits at the bottom of the editor view.
import {
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type RefObject,
} from "react";
import { useFocusReturn } from "../../hooks/focusReturn";

/** Gap in pixels between the menu's bottom edge and the top of its button. */
const MENU_GAP = 4;

export interface Dropdown {
  /** The dropdown's wrapper element, which holds its button. */
  ref: RefObject<HTMLDivElement | null>;
  /** The menu's element, while it is open. */
  menuRef: RefObject<HTMLDivElement | null>;
  open: boolean;
  /** The menu's `left` and `bottom` in viewport pixels; empty until first opened. */
  style: CSSProperties;
  /** Opens a closed menu (placing it first) and closes an open one. */
  toggle: () => void;
  close: () => void;
}

/**
 * Where a menu of `width` by `height` goes for a button whose box is `button`: left-aligned
 * with it and above it; where that leaves the window, moved left just enough, and below the
 * button when there is no room above it (or, with room on neither side, at the window's top).
 */
export function menuPlacement(
  button: Pick<DOMRect, "left" | "top" | "bottom">,
  width: number,
  height: number,
  view: { width: number; height: number },
): CSSProperties {
  const left = Math.max(0, Math.min(button.left, view.width - width));
  const bottom = view.height - button.top + MENU_GAP;
  if (view.height - bottom - height >= 0) return { left, bottom };
  if (button.bottom + MENU_GAP + height <= view.height) {
    return { left, top: button.bottom + MENU_GAP };
  }
  return { left, bottom: Math.max(0, view.height - height) };
}

const sameStyle = (a: CSSProperties, b: CSSProperties) =>
  a.left === b.left && a.bottom === b.bottom && a.top === b.top;

export function useDropdown(): Dropdown {
  const ref = useRef<HTMLDivElement | null>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const button = useRef<DOMRect | null>(null);
  const [open, setOpen] = useState(false);
  const [style, setStyle] = useState<CSSProperties>({});
  // A press on the toolbar leaves the focus where it was; should anything else have taken it
  // into the menu (the keyboard), closing gives it back.
  useFocusReturn(open, menuRef);

  const toggle = useCallback(() => {
    if (open) {
      setOpen(false);
      return;
    }
    // Placed once, at opening: the menu does not follow later changes of the window's size.
    const box = ref.current?.getBoundingClientRect();
    button.current = box ?? null;
    if (box) setStyle({ left: box.left, bottom: window.innerHeight - box.top + MENU_GAP });
    setOpen(true);
  }, [open]);

  // Once the menu is drawn and its size known, it is kept inside the window. A menu moved
  // left may grow wider (more room to its right), so this looks again after each move.
  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!open || !menu || !button.current) return;
    const placed = menuPlacement(button.current, menu.offsetWidth, menu.offsetHeight, {
      width: window.innerWidth,
      height: window.innerHeight,
    });
    if (!sameStyle(placed, style)) setStyle(placed);
  }, [open, style]);

  const close = useCallback(() => setOpen(false), []);

  return { ref, menuRef, open, style, toggle, close };
}
