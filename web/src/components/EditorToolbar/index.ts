export { EditorToolbar, toolbarCommands } from "./EditorToolbar";
export type { EditorToolbarProps, ToolbarCommand } from "./EditorToolbar";
export { useDropdown } from "./useDropdown";
export { dateFormats, fontFamilies, highlightColors, textColors } from "./menus";
export type { DateFormat, FontFamilyEntry } from "./menus";
