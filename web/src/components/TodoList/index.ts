export { TodoList } from "./TodoList";
