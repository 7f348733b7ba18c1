// One row of the to-do list: the completion box, the title (a double-click edits it in place),
// the tags with their remove buttons and the field for a new tag, the due date with its picker,
// and the delete button. The row holds no edit state: the list owns the open edits. A row is
// drawn again only when its to-do object, its edit or the tag filter changes.
import { memo, useEffect, useRef, type KeyboardEvent } from "react";
import { Calendar, Check, Plus, Trash2, X } from "lucide-react";
import type { Todo } from "../../store";
import { dueLabel, isOverdue } from "./dueDates";
import { tagsOf } from "./filtering";
import { cx, openDatePicker } from "./ui";

/**
 * What a row can do, the same object for every row and every render: each call names the
 * row's to-do (or its id), so a row is drawn again only when its own to-do or edit changes.
 */
export interface TodoRowActions {
  toggle: (todo: Todo) => void;
  beginTitleEdit: (todo: Todo) => void;
  changeTitleEdit: (text: string) => void;
  endTitleEdit: (id: string, save: boolean) => void;
  clickTag: (tag: string) => void;
  removeTag: (todo: Todo, tag: string) => void;
  beginTagAddition: (todo: Todo) => void;
  changeTagAddition: (text: string) => void;
  endTagAddition: (id: string, save: boolean) => void;
  setDueDate: (todo: Todo, dueDate: string | null) => void;
  remove: (id: string) => void;
}

export interface TodoRowProps {
  todo: Todo;
  activeTag: string | null;
  /** The title edit's text while this to-do's title is being edited, else null. */
  titleEdit: string | null;
  /** The new tag's text while this to-do is getting a tag, else null. */
  tagAddition: string | null;
  actions: TodoRowActions;
}

/** Enter commits (its default suppressed), Escape abandons; leaving the field commits too. */
function editKeys(onEnd: (save: boolean) => void) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      onEnd(true);
    } else if (event.key === "Escape") {
      onEnd(false);
    }
  };
}

export const TodoRow = memo(function TodoRow({
  todo,
  activeTag,
  titleEdit,
  tagAddition,
  actions,
}: TodoRowProps) {
  const dateInput = useRef<HTMLInputElement>(null);
  const titleInput = useRef<HTMLInputElement>(null);
  const tagInput = useRef<HTMLInputElement>(null);
  const editingTitle = titleEdit !== null;
  const addingTag = tagAddition !== null;

  useEffect(() => {
    if (!editingTitle) return;
    titleInput.current?.focus();
    titleInput.current?.select();
  }, [editingTitle]);

  useEffect(() => {
    if (addingTag) tagInput.current?.focus();
  }, [addingTag]);

  const overdue = !todo.completed && isOverdue(todo.due_date);
  const hasDate = !!todo.due_date;

  return (
    <div className={cx("todo-item", todo.completed && "is-completed", overdue && "is-overdue")}>
      <button
        type="button"
        className={cx("todo-checkbox", todo.completed && "is-checked")}
        title={todo.completed ? "Mark as incomplete" : "Mark as complete"}
        onClick={() => actions.toggle(todo)}
      >
        {todo.completed && <Check size={12} strokeWidth={3} />}
      </button>

      {editingTitle ? (
        <input
          ref={titleInput}
          type="text"
          className="todo-edit-input"
          aria-label="Title"
          value={titleEdit}
          onChange={(event) => actions.changeTitleEdit(event.target.value)}
          onKeyDown={editKeys((save) => actions.endTitleEdit(todo.id, save))}
          onBlur={() => actions.endTitleEdit(todo.id, true)}
        />
      ) : (
        <span className="todo-item-title" onDoubleClick={() => actions.beginTitleEdit(todo)}>
          {todo.title}
        </span>
      )}

      <div className="todo-item-tags">
        {tagsOf(todo).map((tag, index) => (
          <span
            key={`${index}:${tag}`}
            className={cx("todo-item-tag", activeTag === tag && "is-active")}
            onClick={() => actions.clickTag(tag)}
          >
            {tag}
            <button
              type="button"
              className="todo-item-tag-remove"
              aria-label={`Remove tag ${tag}`}
              onClick={(event) => {
                event.stopPropagation();
                actions.removeTag(todo, tag);
              }}
            >
              <X size={9} />
            </button>
          </span>
        ))}
        {addingTag ? (
          <input
            ref={tagInput}
            type="text"
            className="todo-item-tag-input"
            placeholder="tag"
            value={tagAddition}
            onChange={(event) => actions.changeTagAddition(event.target.value)}
            onKeyDown={editKeys((save) => actions.endTagAddition(todo.id, save))}
            onBlur={() => actions.endTagAddition(todo.id, true)}
          />
        ) : (
          <button
            type="button"
            className="todo-item-tag-add"
            title="Add tag"
            onClick={() => actions.beginTagAddition(todo)}
          >
            <Plus size={10} />
          </button>
        )}
      </div>

      <div className="todo-date-wrapper-inline">
        <button
          type="button"
          className={cx("todo-due-date-btn", hasDate && (overdue ? "is-overdue" : "has-date"))}
          title={hasDate ? `Due: ${todo.due_date}` : "Set due date"}
          onClick={() => openDatePicker(dateInput.current)}
        >
          <Calendar size={13} />
          {hasDate && (
            <span className="todo-due-date-text">{dueLabel(todo.due_date as string)}</span>
          )}
        </button>
        <input
          ref={dateInput}
          id={`todo-date-${todo.id}`}
          type="date"
          className="todo-date-input-hidden"
          aria-label="Due date"
          tabIndex={-1}
          value={todo.due_date ?? ""}
          onChange={(event) => actions.setDueDate(todo, event.target.value || null)}
        />
      </div>

      {hasDate && !todo.completed && (
        <button
          type="button"
          className="todo-clear-date-btn"
          title="Remove due date"
          onClick={() => actions.setDueDate(todo, null)}
        >
          <X size={12} />
        </button>
      )}

      <button
        type="button"
        className="todo-delete-btn"
        title="Delete"
        onClick={() => actions.remove(todo.id)}
      >
        <Trash2 size={14} />
      </button>
    </div>
  );
});
