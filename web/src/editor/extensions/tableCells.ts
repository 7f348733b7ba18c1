// Table cells and header cells store exactly "colspan", "rowspan" and "colwidth". The table
// package's newer per-cell "align" attribute is left out: alignment in this editor belongs to
// the paragraphs and headings inside a cell, and the stored format has no place for it.
import { TableCell, TableHeader } from "@tiptap/extension-table";
import type { Attributes } from "@tiptap/core";

function withoutAlign(attributes: Attributes | undefined): Attributes {
  const { align: _align, ...stored } = attributes ?? {};
  return stored;
}

export const PageTableCell = TableCell.extend({
  addAttributes() {
    return withoutAlign(this.parent?.());
  },
});

export const PageTableHeader = TableHeader.extend({
  addAttributes() {
    return withoutAlign(this.parent?.());
  },
});
