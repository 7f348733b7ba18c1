export { SearchModal } from "./SearchModal";
