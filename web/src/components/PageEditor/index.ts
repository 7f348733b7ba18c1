export { PageEditor } from "./PageEditor";
