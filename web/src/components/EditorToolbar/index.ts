export { EditorToolbar, toolbarCommands } from "./EditorToolbar";
export type { EditorToolbarProps, ToolbarCommand } from "./EditorToolbar";
export { useDropdown } from "./useDropdown";
