// The list inside the slash-command pop-up: the entries that match the typed query, one of them
// selected, or the Date submenu. The pop-up hands it the editor's keys first (`onKeyDown`);
// a key it does not use goes on to the editor.
import type { Editor, Range } from "@tiptap/core";
import { ArrowLeft } from "lucide-react";
import { useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from "react";
import { useShallow } from "zustand/react/shallow";
import type { SlashCommandItem } from "./slashCommandItems";
import { keepFocus } from "../../hooks/focusReturn";
import { useAppStore, type ModalContext } from "../../store";

export interface CommandListHandle {
  /** Offers a key to the list; true when the list used it. */
  onKeyDown: (props: { event: KeyboardEvent }) => boolean;
}

export interface CommandListProps {
  items: SlashCommandItem[];
  /** Runs an entry over the current trigger range (through the suggestion's command). */
  command: (item: SlashCommandItem) => void;
  editor: Editor;
  range: Range;
  ref?: Ref<CommandListHandle>;
}

interface Submenu {
  parentItem: SlashCommandItem;
  items: SlashCommandItem[];
}

const ICON_SIZE = 18;
const ICON_STROKE = 1.5;

export function CommandList({ items, command, editor, range, ref }: CommandListProps) {
  const { openLinkModal, openImageModal } = useAppStore(
    useShallow((state) => ({
      openLinkModal: state.openLinkModal,
      openImageModal: state.openImageModal,
    })),
  );
  const [selectedIndex, setSelectedIndex] = useState(0);
  const [submenu, setSubmenu] = useState<Submenu | null>(null);
  const entryRefs = useRef<(HTMLButtonElement | null)[]>([]);

  const shown = submenu ? submenu.items : items;

  // Key events can arrive faster than renders; the handler works on the latest values.
  const latest = useRef({ selectedIndex, submenu, shown });
  latest.current = { selectedIndex, submenu, shown };

  const select = (index: number) => {
    latest.current.selectedIndex = index;
    setSelectedIndex(index);
  };

  const openSubmenu = (next: Submenu | null) => {
    latest.current.submenu = next;
    latest.current.shown = next ? next.items : items;
    setSubmenu(next);
    select(0);
  };

  // Every new list from the suggestion (each change of the query) starts from its first entry.
  useLayoutEffect(() => openSubmenu(null), [items]);

  useEffect(() => {
    entryRefs.current[selectedIndex]?.scrollIntoView({ block: "nearest", behavior: "smooth" });
  }, [selectedIndex, submenu, shown.length]);

  const choose = (index: number) => {
    const item = latest.current.shown[index];
    if (!item) return;
    switch (item.kind) {
      case "submenu":
        openSubmenu({ parentItem: item, items: item.subCommands });
        return;
      case "dialog": {
        // The menu stays as it is; the trigger text goes only when the dialog is confirmed.
        const context: ModalContext = { type: "slashcommand", editor, range };
        if (item.dialog === "image") openImageModal(context);
        else openLinkModal("", context);
        return;
      }
      case "command":
        command(item);
    }
  };

  useImperativeHandle(ref, () => ({
    onKeyDown: ({ event }) => {
      const { selectedIndex: index, submenu: open, shown: entries } = latest.current;
      const count = entries.length;
      switch (event.key) {
        case "ArrowUp":
          if (count > 0) select((index + count - 1) % count);
          return true;
        case "ArrowDown":
          if (count > 0) select((index + 1) % count);
          return true;
        case "Enter":
          choose(index);
          return true;
        case "Escape":
          if (!open) return false;
          openSubmenu(null);
          return true;
        default:
          return false;
      }
    },
  }));

  return (
    <div className="slash-commands-menu">
      {submenu && (
        <button
          type="button"
          className="slash-command-submenu-header"
          onMouseDown={keepFocus}
          onClick={() => openSubmenu(null)}
        >
          <ArrowLeft size={16} strokeWidth={ICON_STROKE} style={{ marginRight: 4 }} />
          {submenu.parentItem.title}
        </button>
      )}
      {shown.map((item, index) => {
        const Icon = item.icon;
        return (
          <button
            key={`${item.title}-${index}`}
            ref={(element) => {
              entryRefs.current[index] = element;
            }}
            type="button"
            className={
              index === selectedIndex ? "slash-command-item is-selected" : "slash-command-item"
            }
            // A press on the list leaves the focus in the editor: the keys have to keep
            // reaching the editor (and through it this list) after a click, say, on Date.
            onMouseDown={keepFocus}
            onClick={() => choose(index)}
          >
            <span className="slash-command-icon">
              <Icon size={ICON_SIZE} strokeWidth={ICON_STROKE} />
            </span>
            <div className="slash-command-content">
              <span className="slash-command-title">{item.title}</span>
              <span className="slash-command-description">{item.description}</span>
            </div>
          </button>
        );
      })}
      {shown.length === 0 && <div className="slash-command-empty">No results</div>}
    </div>
  );
}

CommandList.displayName = "CommandList";
