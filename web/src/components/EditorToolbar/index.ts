export { EditorToolbar } from "./EditorToolbar";
export type { EditorToolbarProps } from "./EditorToolbar";
export { toolbarCommands } from "./toolbarCommands";
export type { ToolbarCommand } from "./toolbarCommands";
export { useDropdown } from "./useDropdown";
