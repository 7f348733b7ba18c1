// The toolbar's command buttons as data: what each one shows, the command it adds to the
// editor's chain and when it shows as active, in groups in toolbar order.
import type { Editor } from "@tiptap/core";
import { activeAt } from "../../editor/activeAt";
import {
  Bold,
  Code,
  Heading1,
  Heading2,
  Heading3,
  Italic,
  List,
  ListOrdered,
  Minus,
  Quote,
  SquareCheckBig,
  Strikethrough,
  Table,
  TextAlignCenter,
  TextAlignEnd,
  TextAlignStart,
  Underline,
  type LucideIcon,
} from "lucide-react";
import { blockChains, type ChainStep } from "../../editor/blockChains";

/** One toolbar button that runs an editor command. */
export interface ToolbarCommand {
  title: string;
  icon: LucideIcon;
  /** Adds the button's command to a chain that already starts with `focus`. */
  apply: ChainStep;
  /** When the button shows as active; buttons without a rule never do. */
  isActive?: (editor: Editor) => boolean;
}

export const markCommands: readonly ToolbarCommand[] = [
  {
    title: "Bold (Ctrl+B)",
    icon: Bold,
    apply: (c) => c.toggleBold(),
    isActive: (e) => activeAt(e, "bold"),
  },
  {
    title: "Italic (Ctrl+I)",
    icon: Italic,
    apply: (c) => c.toggleItalic(),
    isActive: (e) => activeAt(e, "italic"),
  },
  {
    title: "Strikethrough",
    icon: Strikethrough,
    apply: (c) => c.toggleStrike(),
    isActive: (e) => activeAt(e, "strike"),
  },
  {
    title: "Underline (Ctrl+U)",
    icon: Underline,
    apply: (c) => c.toggleUnderline(),
    isActive: (e) => activeAt(e, "underline"),
  },
];

export const alignCommands: readonly ToolbarCommand[] = (
  [
    ["Align Left", TextAlignStart, "left"],
    ["Align Center", TextAlignCenter, "center"],
    ["Align Right", TextAlignEnd, "right"],
  ] as const
).map(([title, icon, alignment]) => ({
  title,
  icon,
  apply: (c) => c.setTextAlign(alignment),
  isActive: (e) => activeAt(e, null, { textAlign: alignment }),
}));

export const headingCommands: readonly ToolbarCommand[] = (
  [
    [1, Heading1],
    [2, Heading2],
    [3, Heading3],
  ] as const
).map(([level, icon]) => ({
  title: `Heading ${level}`,
  icon,
  apply: (c) => c.toggleHeading({ level }),
  isActive: (e) => activeAt(e, "heading", { level }),
}));

export const listCommands: readonly ToolbarCommand[] = [
  {
    title: "Bullet List",
    icon: List,
    apply: blockChains.bulletList,
    isActive: (e) => activeAt(e, "bulletList"),
  },
  {
    title: "Numbered List",
    icon: ListOrdered,
    apply: blockChains.numberedList,
    isActive: (e) => activeAt(e, "orderedList"),
  },
  {
    title: "Checklist",
    icon: SquareCheckBig,
    apply: blockChains.checklist,
    isActive: (e) => activeAt(e, "taskList"),
  },
];

export const blockCommands: readonly ToolbarCommand[] = [
  {
    title: "Quote",
    icon: Quote,
    apply: blockChains.quote,
    isActive: (e) => activeAt(e, "blockquote"),
  },
  { title: "Divider", icon: Minus, apply: blockChains.divider },
  {
    title: "Code Block",
    icon: Code,
    apply: blockChains.codeBlock,
    isActive: (e) => activeAt(e, "codeBlock"),
  },
];

export const tableCommand: ToolbarCommand = {
  title: "Table",
  icon: Table,
  apply: blockChains.table,
};

/** Every command button, in toolbar order (the link and image buttons open a dialog instead). */
export const toolbarCommands: readonly ToolbarCommand[] = [
  ...markCommands,
  ...alignCommands,
  ...headingCommands,
  ...listCommands,
  ...blockCommands,
  tableCommand,
];
