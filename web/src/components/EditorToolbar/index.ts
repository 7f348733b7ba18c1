export { EditorToolbar } from "./EditorToolbar";
