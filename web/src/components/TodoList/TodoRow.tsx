// One row of the to-do list: the completion box, the title (a double-click edits it in place),
// the tags with their remove buttons and the field for a new tag, the due date with its picker,
// and the delete button. The row holds no edit state: the list owns the open edits.
import { useEffect, useRef, type KeyboardEvent } from "react";
import { Calendar, Check, Plus, Trash2, X } from "lucide-react";
import type { Todo } from "../../store";
import { dueLabel, isOverdue } from "./dueDates";
import { tagsOf } from "./filtering";
import { cx, openDatePicker } from "./ui";

export interface TodoRowProps {
  todo: Todo;
  activeTag: string | null;
  /** The title edit's text while this to-do's title is being edited, else null. */
  titleEdit: string | null;
  /** The new tag's text while this to-do is getting a tag, else null. */
  tagAddition: string | null;
  onToggle: () => void;
  onBeginTitleEdit: () => void;
  onChangeTitleEdit: (text: string) => void;
  onEndTitleEdit: (save: boolean) => void;
  onTagClick: (tag: string) => void;
  onRemoveTag: (tag: string) => void;
  onBeginTagAddition: () => void;
  onChangeTagAddition: (text: string) => void;
  onEndTagAddition: (save: boolean) => void;
  onSetDueDate: (dueDate: string | null) => void;
  onDelete: () => void;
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

export function TodoRow(props: TodoRowProps) {
  const { todo, activeTag, titleEdit, tagAddition } = props;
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
        onClick={props.onToggle}
      >
        {todo.completed && <Check size={12} strokeWidth={3} />}
      </button>

      {editingTitle ? (
        <input
          ref={titleInput}
          type="text"
          className="todo-edit-input"
          value={titleEdit}
          onChange={(event) => props.onChangeTitleEdit(event.target.value)}
          onKeyDown={editKeys(props.onEndTitleEdit)}
          onBlur={() => props.onEndTitleEdit(true)}
        />
      ) : (
        <span className="todo-item-title" onDoubleClick={props.onBeginTitleEdit}>
          {todo.title}
        </span>
      )}

      <div className="todo-item-tags">
        {tagsOf(todo).map((tag, index) => (
          <span
            key={`${index}:${tag}`}
            className={cx("todo-item-tag", activeTag === tag && "is-active")}
            onClick={() => props.onTagClick(tag)}
          >
            {tag}
            <button
              type="button"
              className="todo-item-tag-remove"
              onClick={(event) => {
                event.stopPropagation();
                props.onRemoveTag(tag);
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
            onChange={(event) => props.onChangeTagAddition(event.target.value)}
            onKeyDown={editKeys(props.onEndTagAddition)}
            onBlur={() => props.onEndTagAddition(true)}
          />
        ) : (
          <button
            type="button"
            className="todo-item-tag-add"
            title="Add tag"
            onClick={props.onBeginTagAddition}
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
          tabIndex={-1}
          value={todo.due_date ?? ""}
          onChange={(event) => props.onSetDueDate(event.target.value || null)}
        />
      </div>

      {hasDate && !todo.completed && (
        <button
          type="button"
          className="todo-clear-date-btn"
          title="Remove due date"
          onClick={() => props.onSetDueDate(null)}
        >
          <X size={12} />
        </button>
      )}

      <button type="button" className="todo-delete-btn" title="Delete" onClick={props.onDelete}>
        <Trash2 size={14} />
      </button>
    </div>
  );
}
