// The to-do view of the main area: a fixed block with the counts, the entry line (where
// "#word" becomes a tag), the entry's tag chips and due date, the state and tag filters, and
// below it the scrolling list of rows with inline editing of title, tags and due date.
//
// Everything stored goes through the application store; the view's own state (the entry,
// the open edits, the filters and today's date) starts afresh each time the view is shown
// and is never saved. The rules of parsing, dates and filtering live in the modules beside
// this one.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Calendar, Check, Plus, Tag, Trash2, X } from "lucide-react";
import { useAppStore, type Todo } from "../../store";
import { addChip, buildNewTodo } from "./entry";
import { dueLabel, isOverdue, localDateText } from "./dueDates";
import {
  EMPTY_TEXT,
  displayedTodos,
  filterTodos,
  tagList,
  tagsOf,
  todoCounts,
  type TodoFilter,
} from "./filtering";

const FILTERS: { filter: TodoFilter; label: string }[] = [
  { filter: "active", label: "Active" },
  { filter: "today", label: "Today" },
  { filter: "completed", label: "Completed" },
  { filter: "all", label: "All" },
];

/** An inline edit of one to-do (its title, or a tag being added): which to-do and the text. */
interface InlineEdit {
  id: string;
  text: string;
}

const cx = (...names: (string | false | null | undefined)[]) => names.filter(Boolean).join(" ");

/** Opens a date field's picker where the web view offers one; a browser that refuses (no
 *  picker, or no user gesture) leaves the field as it is. */
function openDatePicker(input: HTMLInputElement | null): void {
  if (!input) return;
  try {
    input.showPicker();
  } catch {
    // Nothing to open: the date stays as it was.
  }
}

/**
 * An inline edit that ends exactly once: Enter, leaving the field and Escape can all arrive
 * for one edit (the field loses focus as it disappears), so the open edit is also kept in a
 * ref that the first ending clears.
 */
function useInlineEdit(onCommit: (edit: InlineEdit) => void) {
  const [edit, setEdit] = useState<InlineEdit | null>(null);
  const current = useRef<InlineEdit | null>(null);
  const update = (next: InlineEdit | null) => {
    current.current = next;
    setEdit(next);
  };
  return {
    edit,
    begin: (id: string, text: string) => update({ id, text }),
    change: (text: string) => {
      if (current.current) update({ ...current.current, text });
    },
    end: (save: boolean) => {
      const ended = current.current;
      if (!ended) return;
      update(null);
      if (save) onCommit(ended);
    },
  };
}

export function TodoList() {
  const { todos, loadTodos, createTodo, updateTodo, deleteTodo } = useAppStore();

  // Fixed when the view is shown: the "today" filter and count keep this date even when the
  // view stays open past midnight, while the due-date labels follow the clock.
  const [today] = useState(() => localDateText());
  const [entryTitle, setEntryTitle] = useState("");
  const [entryDate, setEntryDate] = useState("");
  const [entryTagText, setEntryTagText] = useState("");
  const [chips, setChips] = useState<string[]>([]);
  const [filter, setFilter] = useState<TodoFilter>("active");
  const [tagFilter, setTagFilter] = useState<string | null>(null);
  const entryInput = useRef<HTMLInputElement>(null);
  const entryDateInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    void loadTodos();
  }, [loadTodos]);

  /** The store's current copy of a to-do: edits end after events that may have changed it. */
  const findTodo = (id: string) => useAppStore.getState().todos.find((todo) => todo.id === id);

  const titleEdit = useInlineEdit(({ id, text }) => {
    const todo = findTodo(id);
    const title = text.trim();
    if (!todo || title === "" || title === todo.title) return;
    void updateTodo({ ...todo, title });
  });

  const tagAddition = useInlineEdit(({ id, text }) => {
    const todo = findTodo(id);
    const tag = text.trim();
    if (!todo || tag === "" || tagsOf(todo).includes(tag)) return;
    void updateTodo({ ...todo, tags: [...tagsOf(todo), tag] });
  });

  const filtered = filterTodos(todos, filter, today);
  const tags = tagList(filtered);
  const activeTag = tagFilter !== null && tags.includes(tagFilter) ? tagFilter : null;
  const shown = displayedTodos(filtered, filter, activeTag);
  const counts = todoCounts(todos, today);

  // A tag filter whose tag no longer occurs among the filtered to-dos is dropped for good,
  // so it does not come back when the tag reappears later.
  useEffect(() => {
    if (tagFilter !== null && activeTag === null) setTagFilter(null);
  }, [tagFilter, activeTag]);

  const toggleTagFilter = (tag: string) => setTagFilter(activeTag === tag ? null : tag);

  async function submitEntry() {
    const input = buildNewTodo(entryTitle, chips);
    if (!input) return;
    try {
      await createTodo(input.title, entryDate || null, input.tags.length > 0 ? input.tags : undefined);
    } catch (error) {
      // The entry stays as typed so nothing is lost.
      console.error("Failed to create todo:", error);
      return;
    }
    setEntryTitle("");
    setEntryDate("");
    setEntryTagText("");
    setChips([]);
    entryInput.current?.focus();
  }

  function onEntryKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== "Enter") return;
    if (event.shiftKey && !event.ctrlKey && !event.metaKey) return;
    event.preventDefault();
    void submitEntry();
  }

  function onEntryTagKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === "Enter") {
      event.preventDefault();
      if (entryTagText.trim() === "") {
        void submitEntry();
      } else {
        setChips(addChip(chips, entryTagText));
        setEntryTagText("");
      }
    } else if (event.key === "Backspace" && entryTagText === "" && chips.length > 0) {
      setChips(chips.slice(0, -1));
    }
  }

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

        <div className="todo-input-row">
          <input
            ref={entryInput}
            type="text"
            className="todo-new-input"
            placeholder="What needs to be done? (use #tag to add tags)"
            value={entryTitle}
            onChange={(event) => setEntryTitle(event.target.value)}
            onKeyDown={onEntryKeyDown}
          />
        </div>

        <div className="todo-input-row-secondary">
          <div className="todo-tag-input-container-inline">
            <Tag size={14} className="todo-tag-input-icon" />
            {chips.map((chip) => (
              <span key={chip} className="todo-tag-chip">
                {chip}
                <button
                  type="button"
                  className="todo-tag-chip-remove"
                  onClick={() => setChips(chips.filter((c) => c !== chip))}
                >
                  <X size={10} />
                </button>
              </span>
            ))}
            <input
              type="text"
              className="todo-tag-input"
              placeholder={chips.length === 0 ? "Tags (Enter to add/submit)" : ""}
              value={entryTagText}
              onChange={(event) => setEntryTagText(event.target.value)}
              onKeyDown={onEntryTagKeyDown}
            />
          </div>

          <div className="todo-date-wrapper">
            <button
              type="button"
              className={cx("todo-date-btn", entryDate && "has-date")}
              title={entryDate || "Set due date"}
              onClick={() => openDatePicker(entryDateInput.current)}
            >
              <Calendar size={16} />
              {entryDate && <span className="todo-date-btn-text">{dueLabel(entryDate)}</span>}
            </button>
            <input
              ref={entryDateInput}
              id="new-todo-date"
              type="date"
              className="todo-date-input-hidden"
              tabIndex={-1}
              min={today}
              value={entryDate}
              onChange={(event) => setEntryDate(event.target.value)}
            />
            {entryDate && (
              <button type="button" className="todo-date-clear" title="Clear due date" onClick={() => setEntryDate("")}>
                <X size={12} />
              </button>
            )}
          </div>

          <button
            type="button"
            className="todo-add-btn"
            title="Add todo"
            disabled={entryTitle.trim() === ""}
            onClick={() => void submitEntry()}
          >
            <Plus size={18} />
          </button>
        </div>

        <div className="todo-filters">
          {FILTERS.map(({ filter: value, label }) => (
            <button
              key={value}
              type="button"
              className={cx("todo-filter-btn", filter === value && "is-active")}
              onClick={() => setFilter(value)}
            >
              {label} ({counts[value]})
            </button>
          ))}
          {counts.completed > 0 && (
            <button type="button" className="todo-clear-btn" onClick={() => void clearCompleted()}>
              Clear completed
            </button>
          )}
        </div>

        {tags.length > 0 && (
          <div className="todo-tag-filters">
            <Tag size={13} className="todo-tag-filter-icon" />
            <button
              type="button"
              className={cx("todo-tag-filter-btn", activeTag === null && "is-active")}
              onClick={() => setTagFilter(null)}
            >
              All
            </button>
            {tags.map((tag) => (
              <button
                key={tag}
                type="button"
                className={cx("todo-tag-filter-btn", activeTag === tag && "is-active")}
                onClick={() => toggleTagFilter(tag)}
              >
                {tag}
              </button>
            ))}
          </div>
        )}
      </div>

      <div className="todo-list-scroll">
        <div className="todo-list">
          {shown.length === 0 ? (
            <div className="todo-empty">{EMPTY_TEXT[filter]}</div>
          ) : (
            shown.map((todo) => (
              <TodoRow
                key={todo.id}
                todo={todo}
                activeTag={activeTag}
                titleEdit={titleEdit.edit?.id === todo.id ? titleEdit.edit.text : null}
                tagAddition={tagAddition.edit?.id === todo.id ? tagAddition.edit.text : null}
                onToggle={() => void updateTodo({ ...todo, completed: !todo.completed })}
                onBeginTitleEdit={() => titleEdit.begin(todo.id, todo.title)}
                onChangeTitleEdit={titleEdit.change}
                onEndTitleEdit={titleEdit.end}
                onTagClick={toggleTagFilter}
                onRemoveTag={(tag) => void updateTodo({ ...todo, tags: tagsOf(todo).filter((t) => t !== tag) })}
                onBeginTagAddition={() => tagAddition.begin(todo.id, "")}
                onChangeTagAddition={tagAddition.change}
                onEndTagAddition={tagAddition.end}
                onSetDueDate={(dueDate) => void updateTodo({ ...todo, due_date: dueDate })}
                onDelete={() => void deleteOne(todo.id)}
              />
            ))
          )}
        </div>
      </div>
    </div>
  );
}

interface TodoRowProps {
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

function TodoRow(props: TodoRowProps) {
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
          <button type="button" className="todo-item-tag-add" title="Add tag" onClick={props.onBeginTagAddition}>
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
          {hasDate && <span className="todo-due-date-text">{dueLabel(todo.due_date as string)}</span>}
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
