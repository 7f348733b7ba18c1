export { TableControls } from "./TableControls";
export type { TableControlsProps } from "./TableControls";
