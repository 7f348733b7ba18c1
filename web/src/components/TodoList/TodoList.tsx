// The to-do view of the main area: a fixed block with the counts, the entry (`TodoEntry`) and
// the state and tag filters (`TodoFilters`), and below it the scrolling list of rows
// (`TodoRow`) with inline editing of title, tags and due date.
//
// Everything stored goes through the application store; the view's own state (the entry,
// the open edits, the filters and today's date) starts afresh each time the view is shown
// and is never saved. The rules of parsing, dates and filtering live in the modules beside
// this one.
import { useEffect, useMemo, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useInlineEdit } from "../../hooks/useInlineEdit";
import { useAppStore } from "../../store";
import { localDateText } from "./dueDates";
import {
  EMPTY_TEXT,
  displayedTodos,
  filterTodos,
  tagList,
  tagsOf,
  todoCounts,
  type TodoFilter,
} from "./filtering";
import { useRowsShown } from "./rowsShown";
import { TodoEntry } from "./TodoEntry";
import { TodoFilters } from "./TodoFilters";
import { TodoRow, type TodoRowActions } from "./TodoRow";

export function TodoList() {
  const { todos, loadTodos, updateTodo, deleteTodo } = useAppStore(
    useShallow((state) => ({
      todos: state.todos,
      loadTodos: state.loadTodos,
      updateTodo: state.updateTodo,
      deleteTodo: state.deleteTodo,
    })),
  );

  // Fixed when the view is shown: the "today" filter and count keep this date even when the
  // view stays open past midnight, while the due-date labels follow the clock.
  const [today] = useState(() => localDateText());
  const [filter, setFilter] = useState<TodoFilter>("active");
  const [tagFilter, setTagFilter] = useState<string | null>(null);

  useEffect(() => {
    void loadTodos();
  }, [loadTodos]);

  /** The store's current copy of a to-do: edits end after events that may have changed it. */
  const findTodo = (id: string) => useAppStore.getState().todos.find((todo) => todo.id === id);

  const titleEdit = useInlineEdit<{ id: string }>(({ subject, text }) => {
    const todo = findTodo(subject.id);
    const title = text.trim();
    if (!todo || title === "" || title === todo.title) return;
    void updateTodo({ ...todo, title });
  });

  const tagAddition = useInlineEdit<{ id: string }>(({ subject, text }) => {
    const todo = findTodo(subject.id);
    const tag = text.trim();
    if (!todo || tag === "" || tagsOf(todo).includes(tag)) return;
    void updateTodo({ ...todo, tags: [...tagsOf(todo), tag] });
  });

  const filtered = useMemo(() => filterTodos(todos, filter, today), [todos, filter, today]);
  const tags = useMemo(() => tagList(filtered), [filtered]);
  const activeTag = tagFilter !== null && tags.includes(tagFilter) ? tagFilter : null;
  const shown = useMemo(
    () => displayedTodos(filtered, filter, activeTag),
    [filtered, filter, activeTag],
  );
  const counts = useMemo(() => todoCounts(todos, today), [todos, today]);
  // A new filter shows another list: it starts again with its first rows.
  const rowsShown = useRowsShown(shown.length, `${filter}\u0000${activeTag ?? ""}`);

  // A tag filter whose tag no longer occurs among the filtered to-dos is dropped for good,
  // so it does not come back when the tag reappears later.
  useEffect(() => {
    if (tagFilter !== null && activeTag === null) setTagFilter(null);
  }, [tagFilter, activeTag]);

  const activeTagRef = useRef(activeTag);
  activeTagRef.current = activeTag;
  const toggleTagFilter = (tag: string) => setTagFilter(activeTagRef.current === tag ? null : tag);

  async function deleteOne(id: string): Promise<boolean> {
    try {
      await deleteTodo(id);
      return true;
    } catch (error) {
      console.error("Failed to delete todo:", error);
      return false;
    }
  }

  /** Deletes the completed to-dos of the moment one after another; the first failure ends
   *  the clearing and leaves the rest in place. */
  async function clearCompleted() {
    const done = useAppStore.getState().todos.filter((todo) => todo.completed);
    for (const todo of done) {
      if (!(await deleteOne(todo.id))) return;
    }
  }

  const { begin: beginTitle, change: changeTitle, end: endTitle } = titleEdit;
  const { begin: beginTag, change: changeTag, end: endTag } = tagAddition;
  // The rows' one set of actions, the same for as long as the view is shown, so that a row is
  // drawn again only for a change of its own.
  const actions = useMemo<TodoRowActions>(
    () => ({
      toggle: (todo) => void updateTodo({ ...todo, completed: !todo.completed }),
      beginTitleEdit: (todo) => beginTitle(todo, todo.title),
      changeTitleEdit: changeTitle,
      endTitleEdit: endTitle,
      clickTag: (tag) => setTagFilter(activeTagRef.current === tag ? null : tag),
      removeTag: (todo, tag) =>
        void updateTodo({ ...todo, tags: tagsOf(todo).filter((t) => t !== tag) }),
      beginTagAddition: (todo) => beginTag(todo, ""),
      changeTagAddition: changeTag,
      endTagAddition: endTag,
      setDueDate: (todo, dueDate) => void updateTodo({ ...todo, due_date: dueDate }),
      remove: (id) => void deleteOne(id),
    }),
    // deleteOne only calls the store's action, which never changes.
    [updateTodo, beginTitle, changeTitle, endTitle, beginTag, changeTag, endTag],
  );

  /** The open edit's text when it is the edit of the to-do `id`, else null. */
  const editText = (edit: typeof titleEdit.edit, id: string) =>
    edit?.subject.id === id ? edit.text : null;

  return (
    <div className="todo-container">
      <div className="todo-top-fixed">
        <div className="todo-header">
          <h2 className="todo-title">Todo List</h2>
          <div className="todo-stats">
            <span className="todo-stat">{counts.active} active</span>
            <span className="todo-stat-sep">·</span>
            <span className="todo-stat">{counts.completed} done</span>
          </div>
        </div>

        <TodoEntry today={today} />

        <TodoFilters
          filter={filter}
          counts={counts}
          tags={tags}
          activeTag={activeTag}
          onFilter={setFilter}
          onToggleTag={toggleTagFilter}
          onAllTags={() => setTagFilter(null)}
          onClearCompleted={() => void clearCompleted()}
        />
      </div>

      <div className="todo-list-scroll">
        <div className="todo-list">
          {shown.length === 0 ? (
            <div className="todo-empty">{EMPTY_TEXT[filter]}</div>
          ) : (
            shown
              .slice(0, rowsShown)
              .map((todo) => (
                <TodoRow
                  key={todo.id}
                  todo={todo}
                  activeTag={activeTag}
                  titleEdit={editText(titleEdit.edit, todo.id)}
                  tagAddition={editText(tagAddition.edit, todo.id)}
                  actions={actions}
                />
              ))
          )}
        </div>
      </div>
    </div>
  );
}
