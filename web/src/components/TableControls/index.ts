export { TableControls } from "./TableControls";
