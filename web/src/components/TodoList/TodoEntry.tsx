// The to-do view's entry: the title line (where "#word" becomes a tag), the tag chips collected
// beside it, the due date and the add button. Its text, chips and date are its own state until
// a create succeeds; a create that fails leaves them as typed, so nothing is lost. When the
// window is asked to close, the entry is submitted as Enter would submit it.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Calendar, Plus, Tag, X } from "lucide-react";
import { sendOnClose, useAppStore, type CloseWrite } from "../../store";
import { dueLabel } from "./dueDates";
import { addChip, buildNewTodo } from "./entry";
import { cx, openDatePicker } from "./ui";

export interface TodoEntryProps {
  /** The view's today, the earliest due date offered. */
  today: string;
}

export function TodoEntry({ today }: TodoEntryProps) {
  const createTodo = useAppStore((state) => state.createTodo);
  const [entryTitle, setEntryTitle] = useState("");
  const [entryDate, setEntryDate] = useState("");
  const [entryTagText, setEntryTagText] = useState("");
  const [chips, setChips] = useState<string[]>([]);
  const entryInput = useRef<HTMLInputElement>(null);
  const entryDateInput = useRef<HTMLInputElement>(null);
  // The entry as typed: the title is noted at each key, before React draws it, since closing
  // may ask for it in between.
  const entry = useRef({ title: entryTitle, date: entryDate, chips });
  entry.current = { ...entry.current, date: entryDate, chips };
  // The create that the last submission started, until it has answered.
  const creating = useRef<CloseWrite | null>(null);

  function changeTitle(title: string) {
    entry.current = { ...entry.current, title };
    setEntryTitle(title);
  }

  /** Creates the to-do of the entry as typed; returns the create, or nothing when the entry
   *  makes no to-do. */
  function submitEntry(): CloseWrite | undefined {
    const { title, date, chips: tags } = entry.current;
    const input = buildNewTodo(title, tags);
    if (!input) return;
    const done = createTodo(
      input.title,
      date || null,
      input.tags.length > 0 ? input.tags : undefined,
    );
    const write = { done, name: `New to-do "${input.title}"` };
    creating.current = write;
    void done
      .then(
        () => {
          entry.current = { ...entry.current, title: "" };
          setEntryTitle("");
          setEntryDate("");
          setEntryTagText("");
          setChips([]);
          entryInput.current?.focus();
        },
        // The entry stays as typed so nothing is lost.
        (error: unknown) => console.error("Failed to create todo:", error),
      )
      .finally(() => {
        if (creating.current === write) creating.current = null;
      });
    return write;
  }

  // Closing submits the entry, unless a create of it is still under way: that one is waited for.
  const submit = useRef(submitEntry);
  submit.current = submitEntry;
  useEffect(() => sendOnClose(() => creating.current ?? submit.current()), []);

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

  return (
    <>
      <div className="todo-input-row">
        <input
          ref={entryInput}
          type="text"
          className="todo-new-input"
          placeholder="What needs to be done? (use #tag to add tags)"
          value={entryTitle}
          onChange={(event) => changeTitle(event.target.value)}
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
                aria-label={`Remove tag ${chip}`}
                onClick={() => setChips(chips.filter((c) => c !== chip))}
              >
                <X size={10} />
              </button>
            </span>
          ))}
          <input
            type="text"
            className="todo-tag-input"
            aria-label="Tags"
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
            aria-label="Due date"
            tabIndex={-1}
            min={today}
            value={entryDate}
            onChange={(event) => setEntryDate(event.target.value)}
          />
          {entryDate && (
            <button
              type="button"
              className="todo-date-clear"
              title="Clear due date"
              onClick={() => setEntryDate("")}
            >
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
    </>
  );
}
