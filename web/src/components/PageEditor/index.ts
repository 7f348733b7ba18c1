export { PageEditor } from "./PageEditor";
export type { PageEditorProps } from "./PageEditor";
