// The to-do view's filters: the four state filters with their counts and "Clear completed",
// and the bar of tags that the filtered to-dos carry.
import { Tag } from "lucide-react";
import type { TodoFilter } from "./filtering";
import { cx } from "./ui";

const FILTERS: { filter: TodoFilter; label: string }[] = [
  { filter: "active", label: "Active" },
  { filter: "today", label: "Today" },
  { filter: "completed", label: "Completed" },
  { filter: "all", label: "All" },
];

export interface TodoFiltersProps {
  filter: TodoFilter;
  counts: Record<TodoFilter, number>;
  /** The tags of the filtered to-dos, and the one that narrows the list further, if any. */
  tags: string[];
  activeTag: string | null;
  onFilter: (filter: TodoFilter) => void;
  /** Narrows the list to `tag`, or widens it again when `tag` is the active one. */
  onToggleTag: (tag: string) => void;
  onAllTags: () => void;
  onClearCompleted: () => void;
}

export function TodoFilters({
  filter,
  counts,
  tags,
  activeTag,
  onFilter,
  onToggleTag,
  onAllTags,
  onClearCompleted,
}: TodoFiltersProps) {
  return (
    <>
      <div className="todo-filters">
        {FILTERS.map(({ filter: value, label }) => (
          <button
            key={value}
            type="button"
            className={cx("todo-filter-btn", filter === value && "is-active")}
            onClick={() => onFilter(value)}
          >
            {label} ({counts[value]})
          </button>
        ))}
        {counts.completed > 0 && (
          <button type="button" className="todo-clear-btn" onClick={onClearCompleted}>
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
            onClick={onAllTags}
          >
            All
          </button>
          {tags.map((tag) => (
            <button
              key={tag}
              type="button"
              className={cx("todo-tag-filter-btn", activeTag === tag && "is-active")}
              onClick={() => onToggleTag(tag)}
            >
              {tag}
            </button>
          ))}
        </div>
      )}
    </>
  );
}
