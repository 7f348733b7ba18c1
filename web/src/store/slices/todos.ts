// The to-dos: loading them, creating one, saving an edited one and deleting one.
import { invoke } from "../invoke";
import { keepUnstored } from "../saves";
import type { Slice, TodoActions } from "../state";
import type { Todo } from "../types";
import { loadOutcome } from "./loadOutcome";

/** The same value, field for field, as a to-do as the commands return it. */
function sameTodo(a: Todo, b: Todo): boolean {
  return (
    a.id === b.id &&
    a.title === b.title &&
    a.completed === b.completed &&
    a.position === b.position &&
    a.due_date === b.due_date &&
    a.created_at === b.created_at &&
    a.updated_at === b.updated_at &&
    a.tags.length === b.tags.length &&
    a.tags.every((tag, index) => tag === b.tags[index])
  );
}

/**
 * The loaded list, with each to-do that reads exactly as the store's copy of it kept as that
 * very object: the list's rows are drawn again only for to-dos that changed.
 */
function keepUnchanged(held: readonly Todo[], loaded: Todo[]): Todo[] {
  if (held.length === 0) return loaded;
  const byId = new Map(held.map((todo) => [todo.id, todo]));
  return loaded.map((todo) => {
    const old = byId.get(todo.id);
    return old && Array.isArray(old.tags) && Array.isArray(todo.tags) && sameTodo(old, todo)
      ? old
      : todo;
  });
}

export const todosSlice: Slice<TodoActions> = (set, get, saves) => ({
  loadTodos: async () => {
    try {
      const { loaded, unstored } = await saves.load("todo", () => invoke("get_todos"));
      set((state) => {
        const todos = keepUnstored(loaded, unstored, state.todos, (todo) => todo.id);
        return { todos: keepUnchanged(state.todos, todos), ...loadOutcome(get, "todos") };
      });
    } catch (error) {
      console.error("Failed to load todos:", error);
      set(loadOutcome(get, "todos", error));
    }
  },

  createTodo: async (title, dueDate, tags) => {
    const todo = await saves.write("create", { kind: "todo", id: null }, () =>
      invoke("create_todo", { title, dueDate: dueDate ? dueDate : null, tags: tags ?? [] }),
    );
    set((state) => ({ todos: [...state.todos, todo] }));
    return todo;
  },

  updateTodo: async (todo) => {
    // The local copy carries the page's clock until the list is next loaded.
    const edited: Todo = { ...todo, updated_at: new Date().toISOString() };
    set((state) => ({ todos: state.todos.map((t) => (t.id === todo.id ? edited : t)) }));
    try {
      await saves.save({ kind: "todo", id: todo.id }, "Failed to update todo:", () =>
        invoke("update_todo", {
          id: todo.id,
          title: todo.title,
          completed: todo.completed,
          position: todo.position,
          dueDate: todo.due_date,
          tags: todo.tags ?? [],
        }),
      );
    } catch (error) {
      console.error("Failed to update todo:", error);
    }
  },

  deleteTodo: async (id) => {
    await saves.write("delete", { kind: "todo", id }, () => invoke("delete_todo", { id }));
    set((state) => ({ todos: state.todos.filter((t) => t.id !== id) }));
  },
});
