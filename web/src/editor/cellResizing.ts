// The page's own column resizing: dragging within 8 px of a table cell's right edge sets that
// one cell element's style width. It is a view-only adjustment, never part of the document, so
// it is lost when the editor redraws the cell or the page is opened again. The table
// extension's own resize handles, which do store "colwidth", stay active beside it.
//
// The press is taken in the capture phase and kept from the editor: otherwise the editor would
// start a cell selection as the pointer crosses into the next cell, redraw the table and drop
// the width at once. Where the table extension's handle is already active (the editor shows its
// resize cursor), the press is left to it, so the stored resizing keeps working.
//
// The editor watches its own elements and redraws any whose attributes change behind its back,
// which would undo the width the moment it is set. The width is therefore written while the
// editor's change observer is paused; the editor keeps the cell until it next draws it itself.
import type { EditorView } from "@tiptap/pm/view";

const EDGE_DISTANCE = 8;
const MIN_WIDTH = 40;
/** The class the table extension puts on the editable element while its resize handle is active. */
const TABLE_HANDLE_ACTIVE = "resize-cursor";

/** ProseMirror's DOM change observer; not part of its typed interface. */
interface ChangeObserver {
  stop(): void;
  start(): void;
}

/** Runs `change` on the editor's elements without the editor taking it for an edit. */
function unobserved(view: EditorView | undefined, change: () => void): void {
  const observer = (view as unknown as { domObserver?: ChangeObserver } | undefined)?.domObserver;
  if (!observer) {
    change();
    return;
  }
  observer.stop();
  try {
    change();
  } finally {
    observer.start();
  }
}

/**
 * Installs the resizing on `area` (the editor area) for the editor `view` inside it; returns
 * the function that removes it.
 */
export function attachCellResizing(area: HTMLElement, view?: EditorView): () => void {
  const document = area.ownerDocument;
  let resizing: { cell: HTMLElement; startX: number; startWidth: number } | null = null;

  const onMouseDown = (event: MouseEvent) => {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const cell = target.closest<HTMLElement>("th, td");
    if (!cell || !area.contains(cell)) return;
    const rect = cell.getBoundingClientRect();
    if (Math.abs(rect.right - event.clientX) > EDGE_DISTANCE) return;
    if (
      area.querySelector(`.${TABLE_HANDLE_ACTIVE}`) ||
      area.classList.contains(TABLE_HANDLE_ACTIVE)
    )
      return;
    resizing = { cell, startX: event.clientX, startWidth: rect.width };
    event.preventDefault();
    event.stopPropagation();
  };

  const onMouseMove = (event: MouseEvent) => {
    if (!resizing) return;
    const { cell } = resizing;
    const width = Math.max(MIN_WIDTH, resizing.startWidth + event.clientX - resizing.startX);
    unobserved(view, () => {
      cell.style.width = `${width}px`;
    });
  };

  const onMouseUp = () => {
    resizing = null;
  };

  area.addEventListener("mousedown", onMouseDown, true);
  document.addEventListener("mousemove", onMouseMove);
  document.addEventListener("mouseup", onMouseUp);
  return () => {
    area.removeEventListener("mousedown", onMouseDown, true);
    document.removeEventListener("mousemove", onMouseMove);
    document.removeEventListener("mouseup", onMouseUp);
  };
}
