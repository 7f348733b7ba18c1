// The slash-command menu as an editor extension: typing "/" at the start of a text or after a
// space starts TipTap's suggestion, whose pop-up lists block commands to replace the typed
// "/" text with. What the menu lists and how it is drawn is `slashCommandSuggestion`'s.
import { Extension } from "@tiptap/core";
import { Plugin } from "@tiptap/pm/state";
import Suggestion, { SuggestionPluginKey, type SuggestionOptions } from "@tiptap/suggestion";
import type { SlashCommandItem } from "./slashCommandItems";
import { slashCommandSuggestion } from "./slashCommandSuggestion";

export interface SlashCommandsOptions {
  /** The suggestion's trigger, its command and what it lists and renders. */
  suggestion: Omit<SuggestionOptions<SlashCommandItem, SlashCommandItem>, "editor">;
}

export const slashCommands = Extension.create<SlashCommandsOptions>({
  name: "slashCommands",

  addOptions() {
    return {
      suggestion: {
        char: "/",
        command: ({ editor, range, props }) => {
          if (props.kind === "command") props.command({ editor, range });
        },
        ...slashCommandSuggestion,
      },
    };
  },

  addProseMirrorPlugins() {
    const { render, ...suggestion } = this.options.suggestion;
    // One renderer shared by both plugins below.
    const renderer = render?.();

    // The suggestion plugin ends the suggestion on every Escape, whatever the pop-up did with
    // the key. The menu wants Escape to leave a submenu first, and otherwise only to hide the
    // pop-up while the suggestion goes on; so the pop-up is offered Escape ahead of the plugin,
    // and the plugin sees the key only when the pop-up did not use it.
    const escapeFirst = new Plugin({
      props: {
        handleKeyDown: (view, event) => {
          if (event.key !== "Escape" || !renderer?.onKeyDown) return false;
          const state = SuggestionPluginKey.getState(view.state) as
            { active: boolean; range: { from: number; to: number } } | undefined;
          if (!state?.active) return false;
          return renderer.onKeyDown({ view, event, range: state.range });
        },
      },
    });

    return [
      escapeFirst,
      Suggestion({ ...suggestion, editor: this.editor, render: () => renderer ?? {} }),
    ];
  },
});
