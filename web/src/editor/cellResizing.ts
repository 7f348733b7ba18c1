// The page's own column resizing: dragging within 8 px of a table cell's right edge sets that
// one cell element's style width. It is a view-only adjustment, never part of the document, so
// it is lost when the editor redraws the cell or the page is opened again. The table
// extension's own resize handles, which do store "colwidth", stay active beside it.

const EDGE_DISTANCE = 8;
const MIN_WIDTH = 40;

/** Installs the resizing on `area` (the editor area); returns the function that removes it. */
export function attachCellResizing(area: HTMLElement): () => void {
  const document = area.ownerDocument;
  let resizing: { cell: HTMLElement; startX: number; startWidth: number } | null = null;

  const onMouseDown = (event: MouseEvent) => {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const cell = target.closest<HTMLElement>("th, td");
    if (!cell || !area.contains(cell)) return;
    const rect = cell.getBoundingClientRect();
    if (Math.abs(rect.right - event.clientX) > EDGE_DISTANCE) return;
    resizing = { cell, startX: event.clientX, startWidth: rect.width };
    event.preventDefault();
  };

  const onMouseMove = (event: MouseEvent) => {
    if (!resizing) return;
    const width = Math.max(MIN_WIDTH, resizing.startWidth + event.clientX - resizing.startX);
    resizing.cell.style.width = `${width}px`;
  };

  const onMouseUp = () => {
    resizing = null;
  };

  area.addEventListener("mousedown", onMouseDown);
  document.addEventListener("mousemove", onMouseMove);
  document.addEventListener("mouseup", onMouseUp);
  return () => {
    area.removeEventListener("mousedown", onMouseDown);
    document.removeEventListener("mousemove", onMouseMove);
    document.removeEventListener("mouseup", onMouseUp);
  };
}
