// Table cells and header cells store exactly "colspan", "rowspan" and "colwidth". The table
// package's newer per-cell "align" attribute is left out: alignment in this editor belongs to
// the paragraphs and headings inside a cell, and the stored format has no place for it. Both
// are drawn by the node view that lets the page's own column resizing set a cell's width.
import { TableCell, TableHeader } from "@tiptap/extension-table";
import type { Attributes } from "@tiptap/core";
import { resizableCellView } from "../cellResizing";

function withoutAlign(attributes: Attributes | undefined): Attributes {
  const { align: _align, ...stored } = attributes ?? {};
  return stored;
}

export const PageTableCell = TableCell.extend({
  addAttributes() {
    return withoutAlign(this.parent?.());
  },
  addNodeView() {
    return resizableCellView;
  },
});

export const PageTableHeader = TableHeader.extend({
  addAttributes() {
    return withoutAlign(this.parent?.());
  },
  addNodeView() {
    return resizableCellView;
  },
});
