// The page editor's extension set, in the order that fixes the stored document's format: the
// schema takes node and mark types (and so the order of marks on a text node) from this list,
// and each type's attributes from the entries that define them.
import type { Extensions } from "@tiptap/core";
import { getSchema } from "@tiptap/core";
import { Highlight } from "@tiptap/extension-highlight";
import { TaskItem, TaskList } from "@tiptap/extension-list";
import { Table, TableRow } from "@tiptap/extension-table";
import { TextAlign } from "@tiptap/extension-text-align";
import { Color, FontFamily, TextStyle } from "@tiptap/extension-text-style";
import type { Schema } from "@tiptap/pm/model";
import { StarterKit } from "@tiptap/starter-kit";
import { ClickBelow } from "./extensions/clickBelow";
import { UnfocusedSelection } from "./extensions/unfocusedSelection";
import { PageCodeBlock } from "./extensions/codeBlock";
import { PageImage } from "./extensions/image";
import { KitLink, PageLink } from "./extensions/link";
import { PastedHtml } from "./extensions/pastedHtml";
import { PageTableCell, PageTableHeader } from "./extensions/tableCells";
import { slashCommands } from "./slashMenu/slashCommands";
import { ToggleBlock } from "./extensions/toggleBlock";

export const pageExtensions: Extensions = [
  // The kit's code block gives way to the highlighted one below (same node name); its link
  // member is the stored-attribute variant, at the kit's defaults.
  StarterKit.configure({ codeBlock: false, link: false }),
  KitLink,
  TextStyle,
  Color,
  Highlight.configure({ multicolor: true }),
  FontFamily,
  TextAlign.configure({
    types: ["heading", "paragraph"],
    alignments: ["left", "center", "right", "justify"],
    defaultAlignment: null,
  }),
  TaskList,
  TaskItem.configure({ nested: true }),
  PageLink,
  PageImage.configure({ inline: true, allowBase64: true }),
  Table.configure({
    resizable: true,
    handleWidth: 5,
    cellMinWidth: 25,
    lastColumnResizable: true,
    allowTableNodeSelection: false,
  }),
  TableRow,
  PageTableCell,
  PageTableHeader,
  PageCodeBlock,
  ToggleBlock,
  slashCommands,
  ClickBelow,
  UnfocusedSelection,
  PastedHtml,
];

let schema: Schema | undefined;

/** The schema of `pageExtensions`, built once, for reading stored documents before an editor exists. */
export function pageSchema(): Schema {
  schema ??= getSchema(pageExtensions);
  return schema;
}
