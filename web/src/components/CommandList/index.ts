export { CommandList } from "./CommandList";
export type { CommandListHandle, CommandListProps } from "./CommandList";
