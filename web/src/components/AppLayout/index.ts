export { AppLayout } from "./AppLayout";
export { globalKeyGuard } from "./globalKeyGuard";
export { applyTheme } from "./theme";
