// The entries of the slash-command menu and how the typed query selects them. Each entry does
// exactly one thing, named by its `kind`: runs a command over the typed trigger range, asks the
// page editor's URL dialog for an address, or opens a submenu.
import type { Editor, Range } from "@tiptap/core";
import {
  Calendar,
  Code,
  Heading1,
  Heading2,
  Heading3,
  Image,
  Link,
  List,
  ListOrdered,
  Minus,
  Quote,
  SquareCheckBig,
  Table,
  type LucideIcon,
} from "lucide-react";
import { blockChains, type ChainStep } from "../blockChains";
import { dateFormats } from "../menus";

export interface SlashCommandProps {
  editor: Editor;
  /** The document range of the typed "/" and the query after it. */
  range: Range;
}

interface SlashCommandEntry {
  title: string;
  description: string;
  icon: LucideIcon;
}

/**
 * One entry, by what choosing it does: runs its command over the trigger range, opens the URL
 * dialog for the address of a link or an image (which takes the trigger text's place once it is
 * given), or opens its submenu.
 */
export type SlashCommandItem =
  | (SlashCommandEntry & { kind: "command"; command: (props: SlashCommandProps) => void })
  | (SlashCommandEntry & { kind: "dialog"; dialog: "image" | "link" })
  | (SlashCommandEntry & { kind: "submenu"; subCommands: SlashCommandItem[] });

/** The most entries the menu shows for one query. */
export const MAX_SLASH_ITEMS = 10;

/** An entry whose command removes the trigger text and then applies `then`. */
function block(
  title: string,
  description: string,
  icon: LucideIcon,
  then: ChainStep,
): SlashCommandItem {
  return {
    kind: "command",
    title,
    description,
    icon,
    command: ({ editor, range }) => then(editor.chain().focus().deleteRange(range)).run(),
  };
}

/** The five date forms; each title is today's date in its form, computed at every read. */
const dateSubCommands: SlashCommandItem[] = dateFormats.map((form) => ({
  kind: "command",
  get title() {
    return form.label;
  },
  description: "",
  icon: Calendar,
  command: ({ editor, range }) => {
    const text = form.format(new Date());
    editor.chain().focus().deleteRange(range).insertContent(text).run();
  },
}));

export const slashCommandItems: readonly SlashCommandItem[] = [
  block("Heading 1", "Large section heading", Heading1, (c) => c.setNode("heading", { level: 1 })),
  block("Heading 2", "Medium section heading", Heading2, (c) => c.setNode("heading", { level: 2 })),
  block("Heading 3", "Small section heading", Heading3, (c) => c.setNode("heading", { level: 3 })),
  block("Bullet List", "Create a simple bullet list", List, blockChains.bulletList),
  block("Numbered List", "Create a numbered list", ListOrdered, blockChains.numberedList),
  block("Checklist", "Create a task list with checkboxes", SquareCheckBig, blockChains.checklist),
  block("Quote", "Capture a quote", Quote, blockChains.quote),
  block("Divider", "Visual divider line", Minus, blockChains.divider),
  block("Code Block", "Code with syntax highlighting", Code, blockChains.codeBlock),
  block("Table", "Insert a table", Table, blockChains.table),
  {
    kind: "dialog",
    title: "Image",
    description: "Upload or embed an image",
    icon: Image,
    dialog: "image",
  },
  { kind: "dialog", title: "Link", description: "Insert a hyperlink", icon: Link, dialog: "link" },
  {
    kind: "submenu",
    title: "Date",
    description: "Insert current date",
    icon: Calendar,
    subCommands: dateSubCommands,
  },
];

/**
 * The entries whose title begins with the query, ignoring case, in table order and at most
 * `MAX_SLASH_ITEMS` of them. The query never holds a space, so a two-word title matches only
 * through the start of its first word.
 */
export function filterSlashCommandItems(query: string): SlashCommandItem[] {
  const wanted = query.toLowerCase();
  return slashCommandItems
    .filter((item) => item.title.toLowerCase().startsWith(wanted))
    .slice(0, MAX_SLASH_ITEMS);
}
