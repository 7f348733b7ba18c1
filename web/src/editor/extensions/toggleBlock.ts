// The collapsible block: a `details` element around one or more blocks. It is the page's only
// node of its own. The key and pasted `details` elements are the only ways to make one; no
// command changes its two attributes, so a block made by the key is open and reads "Toggle".
import { mergeAttributes, Node } from "@tiptap/core";

export interface ToggleBlockOptions {
  /** Extra attributes merged into the rendered `details` element. @default {} */
  HTMLAttributes: Record<string, unknown>;
}

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    toggleBlock: {
      /** Wraps the selected blocks in a new, open toggle block. */
      setToggleBlock: () => ReturnType;
      /** Lifts the selected blocks out of the toggle block around them, or wraps them. */
      toggleToggleBlock: () => ReturnType;
    };
  }
}

const DEFAULT_SUMMARY = "Toggle";

export const ToggleBlock = Node.create<ToggleBlockOptions>({
  name: "toggleBlock",
  group: "block",
  content: "block+",
  // Like a blockquote, the block survives its whole content being replaced (pasting over it).
  defining: true,

  addOptions() {
    return { HTMLAttributes: {} };
  },

  addAttributes() {
    return {
      open: {
        default: true,
        parseHTML: (element) => element.hasAttribute("open"),
        renderHTML: (attributes) => (attributes.open ? { open: "" } : {}),
      },
      summary: {
        default: DEFAULT_SUMMARY,
        parseHTML: (element) => {
          const summary = element.querySelector(":scope > summary");
          return summary?.textContent || DEFAULT_SUMMARY;
        },
        renderHTML: (attributes) => ({ summary: attributes.summary }),
      },
    };
  },

  // The whole inside of `details`, summary included, is read as content: the summary's text
  // becomes the first paragraph. The `div.toggle-content` wrapper is unknown to the schema and
  // simply gives up its children.
  parseHTML() {
    return [{ tag: "details" }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return [
      "details",
      mergeAttributes(this.options.HTMLAttributes, HTMLAttributes),
      ["summary", String(node.attrs.summary)],
      ["div", { class: "toggle-content" }, 0],
    ];
  },

  addCommands() {
    return {
      setToggleBlock:
        () =>
        ({ commands }) =>
          commands.wrapIn(this.name),
      toggleToggleBlock:
        () =>
        ({ commands }) =>
          commands.toggleWrap(this.name),
    };
  },

  addKeyboardShortcuts() {
    return {
      "Mod-Shift-t": () => this.editor.commands.toggleToggleBlock(),
    };
  },
});
