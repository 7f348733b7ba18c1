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
// which would undo the width the moment it is set. Table cells are therefore drawn by a node
// view (`resizableCellView`) that has the editor ignore the resizing's own change of a cell's
// width; the editor keeps the cell until it next draws it itself.
import type { NodeViewRenderer } from "@tiptap/core";
import { DOMSerializer } from "@tiptap/pm/model";

const EDGE_DISTANCE = 8;
const MIN_WIDTH = 40;
/** The class the table extension puts on the editable element while its resize handle is active. */
const TABLE_HANDLE_ACTIVE = "resize-cursor";

/** The style attribute that each resized cell element was left with by its latest resizing. */
const resizedStyles = new WeakMap<Element, string | null>();

/**
 * The node view of table cells and header cells: the cell drawn exactly as the editor draws it,
 * and a change of its style left alone while the style is the one the resizing gave it. Any
 * other change of the cell the editor takes up as usual.
 */
export const resizableCellView: NodeViewRenderer = ({ node }) => {
  const { dom, contentDOM } = DOMSerializer.renderSpec(document, node.type.spec.toDOM!(node));
  return {
    dom,
    contentDOM,
    ignoreMutation: (mutation) =>
      mutation.type === "attributes" &&
      mutation.target === dom &&
      mutation.attributeName === "style" &&
      resizedStyles.get(dom) === dom.getAttribute("style"),
  };
};

/**
 * Installs the resizing on `area`, the editor area (whose table cells are drawn by
 * `resizableCellView`); returns the function that removes it.
 */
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
    cell.style.width = `${width}px`;
    resizedStyles.set(cell, cell.getAttribute("style"));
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
