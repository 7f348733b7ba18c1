export { SettingsModal } from "./SettingsModal";
