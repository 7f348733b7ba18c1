// Open state and placement of one toolbar dropdown. Menus are fixed-positioned and grow
// upwards from their button, because the toolbar sits at the bottom of the editor view.
import { useCallback, useRef, useState, type CSSProperties, type RefObject } from "react";

/** Gap in pixels between the menu's bottom edge and the top of its button. */
const MENU_GAP = 4;

export interface Dropdown {
  /** The dropdown's wrapper element, which holds its button. */
  ref: RefObject<HTMLDivElement | null>;
  open: boolean;
  /** The menu's `left` and `bottom` in viewport pixels; empty until first opened. */
  style: CSSProperties;
  /** Opens a closed menu (placing it first) and closes an open one. */
  toggle: () => void;
  close: () => void;
}

export function useDropdown(): Dropdown {
  const ref = useRef<HTMLDivElement | null>(null);
  const [open, setOpen] = useState(false);
  const [style, setStyle] = useState<CSSProperties>({});

  const toggle = useCallback(() => {
    if (open) {
      setOpen(false);
      return;
    }
    // Placed once, at opening: the menu does not follow later changes of the window's size.
    const box = ref.current?.getBoundingClientRect();
    if (box) setStyle({ left: box.left, bottom: window.innerHeight - box.top + MENU_GAP });
    setOpen(true);
  }, [open]);

  const close = useCallback(() => setOpen(false), []);

  return { ref, open, style, toggle, close };
}
