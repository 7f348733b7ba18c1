// What the slash-command suggestion shows and how: the matching entries for a query, and the
// tippy.js pop-up holding the `CommandList` just below the typed "/" text. The pop-up carries
// no tippy theme of its own (its look is the menu's, from the page's style sheet).
import type { Editor, Range } from "@tiptap/core";
import { ReactRenderer } from "@tiptap/react";
import type { SuggestionKeyDownProps, SuggestionProps } from "@tiptap/suggestion";
import tippy, { type Instance } from "tippy.js";
import { keepFocusOnBlankPresses } from "../../hooks/focusReturn";
import { CommandList, type CommandListHandle, type CommandListProps } from "./CommandList";
import { filterSlashCommandItems, type SlashCommandItem } from "./slashCommandItems";

type Props = SuggestionProps<SlashCommandItem, SlashCommandItem>;

/** The pop-up's four callbacks, as the suggestion plugin calls them. */
export interface SlashCommandRenderer {
  onStart: (props: Props) => void;
  onUpdate: (props: Props) => void;
  onKeyDown: (props: SuggestionKeyDownProps) => boolean;
  onExit: () => void;
}

function listProps(props: Props): Omit<CommandListProps, "ref"> {
  return {
    // The plugin announces a query first with an empty, still loading list and hands over the
    // entries a moment later; filtering is synchronous, so the list gets them at once instead
    // of flashing "No results".
    items: props.loading ? filterSlashCommandItems(props.query) : props.items,
    command: props.command,
    editor: props.editor as Editor,
    range: props.range as Range,
  };
}

function referenceRect(props: Props): () => DOMRect {
  return () => props.clientRect?.() ?? new DOMRect();
}

function createRenderer(): SlashCommandRenderer {
  let list: ReactRenderer<CommandListHandle, CommandListProps> | null = null;
  let popup: Instance | null = null;
  let stopKeepingFocus: (() => void) | null = null;

  return {
    onStart: (props) => {
      list = new ReactRenderer(CommandList, { props: listProps(props), editor: props.editor });
      // The editor keeps the focus all along; a press beside the pop-up that hides it takes the
      // focus away only to something that takes it (installed ahead of the pop-up's own).
      stopKeepingFocus = keepFocusOnBlankPresses(() => popup?.state.isVisible ?? false);
      popup = tippy(document.body, {
        getReferenceClientRect: referenceRect(props),
        appendTo: () => document.body,
        content: list.element,
        showOnCreate: true,
        interactive: true,
        trigger: "manual",
        placement: "bottom-start",
        arrow: false,
        // Flipped above the text when it does not fit below; with room on neither side (a
        // short window), moved up just enough to stay inside it, over the text if need be.
        popperOptions: {
          modifiers: [{ name: "preventOverflow", options: { altAxis: true, tether: false } }],
        },
      });
    },

    onUpdate: (props) => {
      list?.updateProps(listProps(props));
      // A hidden pop-up stays hidden; only its anchor moves with the trigger text.
      popup?.setProps({ getReferenceClientRect: referenceRect(props) });
    },

    onKeyDown: ({ event }) => {
      if (!popup?.state.isVisible) return false;
      if (event.key === "Escape") {
        if (!list?.ref?.onKeyDown({ event })) popup.hide();
        return true;
      }
      return list?.ref?.onKeyDown({ event }) ?? false;
    },

    onExit: () => {
      stopKeepingFocus?.();
      stopKeepingFocus = null;
      popup?.destroy();
      list?.destroy();
      popup = null;
      list = null;
    },
  };
}

export const slashCommandSuggestion = {
  items: ({ query }: { query: string }): SlashCommandItem[] => filterSlashCommandItems(query),
  render: createRenderer,
};
