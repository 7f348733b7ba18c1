export { SaveNotice } from "./SaveNotice";
