// The page editor's formatting bar: one row of buttons and four dropdowns that change the open
// page's formatting or insert blocks, each through one command chain on the editor. The bar
// keeps no state of its own besides which dropdowns are open; everything else lives in the
// editor's document, which the page editor saves. Link and image addresses are asked for by
// the page editor's URL dialog, opened here through the store.
import type { ChainedCommands, Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import {
  Bold,
  Calendar,
  Code,
  Heading1,
  Heading2,
  Heading3,
  Highlighter,
  Image,
  Italic,
  Link,
  List,
  ListOrdered,
  Minus,
  Palette,
  Quote,
  SquareCheckBig,
  Strikethrough,
  Table,
  TextAlignCenter,
  TextAlignEnd,
  TextAlignStart,
  Underline,
  type LucideIcon,
} from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../store";
import {
  dateFormats,
  fontFamilies,
  highlightColors,
  NO_HIGHLIGHT,
  textColors,
} from "../../editor/menus";
import { useDropdown, type Dropdown } from "./useDropdown";

const ICON_SIZE = 18;
const ICON_STROKE = 1.5;

/** One toolbar button that runs an editor command. */
export interface ToolbarCommand {
  title: string;
  icon: LucideIcon;
  /** Adds the button's command to a chain that already starts with `focus`. */
  apply: (chain: ChainedCommands) => ChainedCommands;
  /** When the button shows as active; buttons without a rule never do. */
  isActive?: (editor: Editor) => boolean;
}

const markCommands: ToolbarCommand[] = [
  {
    title: "Bold (Ctrl+B)",
    icon: Bold,
    apply: (c) => c.toggleBold(),
    isActive: (e) => e.isActive("bold"),
  },
  {
    title: "Italic (Ctrl+I)",
    icon: Italic,
    apply: (c) => c.toggleItalic(),
    isActive: (e) => e.isActive("italic"),
  },
  {
    title: "Strikethrough",
    icon: Strikethrough,
    apply: (c) => c.toggleStrike(),
    isActive: (e) => e.isActive("strike"),
  },
  {
    title: "Underline (Ctrl+U)",
    icon: Underline,
    apply: (c) => c.toggleUnderline(),
    isActive: (e) => e.isActive("underline"),
  },
];

const alignCommands: ToolbarCommand[] = (
  [
    ["Align Left", TextAlignStart, "left"],
    ["Align Center", TextAlignCenter, "center"],
    ["Align Right", TextAlignEnd, "right"],
  ] as const
).map(([title, icon, alignment]) => ({
  title,
  icon,
  apply: (c) => c.setTextAlign(alignment),
  isActive: (e) => e.isActive({ textAlign: alignment }),
}));

const headingCommands: ToolbarCommand[] = (
  [
    [1, Heading1],
    [2, Heading2],
    [3, Heading3],
  ] as const
).map(([level, icon]) => ({
  title: `Heading ${level}`,
  icon,
  apply: (c) => c.toggleHeading({ level }),
  isActive: (e) => e.isActive("heading", { level }),
}));

const listCommands: ToolbarCommand[] = [
  {
    title: "Bullet List",
    icon: List,
    apply: (c) => c.toggleBulletList(),
    isActive: (e) => e.isActive("bulletList"),
  },
  {
    title: "Numbered List",
    icon: ListOrdered,
    apply: (c) => c.toggleOrderedList(),
    isActive: (e) => e.isActive("orderedList"),
  },
  {
    title: "Checklist",
    icon: SquareCheckBig,
    apply: (c) => c.toggleTaskList(),
    isActive: (e) => e.isActive("taskList"),
  },
];

const blockCommands: ToolbarCommand[] = [
  {
    title: "Quote",
    icon: Quote,
    apply: (c) => c.toggleBlockquote(),
    isActive: (e) => e.isActive("blockquote"),
  },
  { title: "Divider", icon: Minus, apply: (c) => c.setHorizontalRule() },
  {
    title: "Code Block",
    icon: Code,
    apply: (c) => c.toggleCodeBlock(),
    isActive: (e) => e.isActive("codeBlock"),
  },
];

const tableCommand: ToolbarCommand = {
  title: "Table",
  icon: Table,
  apply: (c) => c.insertTable({ rows: 3, cols: 3, withHeaderRow: true }),
};

/** Every command button, in toolbar order (the link and image buttons open a dialog instead). */
export const toolbarCommands: readonly ToolbarCommand[] = [
  ...markCommands,
  ...alignCommands,
  ...headingCommands,
  ...listCommands,
  ...blockCommands,
  tableCommand,
];

function run(editor: Editor, command: ToolbarCommand) {
  command.apply(editor.chain().focus()).run();
}

function Divider() {
  return <div className="toolbar-divider" />;
}

interface IconButtonProps {
  title: string;
  icon: LucideIcon;
  active?: boolean;
  onClick: () => void;
}

function IconButton({ title, icon: Icon, active = false, onClick }: IconButtonProps) {
  return (
    <button
      type="button"
      className={active ? "toolbar-button is-active" : "toolbar-button"}
      title={title}
      onClick={onClick}
    >
      <Icon size={ICON_SIZE} strokeWidth={ICON_STROKE} />
    </button>
  );
}

interface ToolbarDropdownProps {
  dropdown: Dropdown;
  title?: string;
  icon?: LucideIcon;
  label?: string;
  menuClassName: string;
  /** The menu's entries, made only while the menu is open. */
  children: () => React.ReactNode;
}

function ToolbarDropdown({
  dropdown,
  title,
  icon: Icon,
  label,
  menuClassName,
  children,
}: ToolbarDropdownProps) {
  return (
    <div className="toolbar-dropdown" ref={dropdown.ref}>
      <button type="button" className="toolbar-button" title={title} onClick={dropdown.toggle}>
        {Icon ? <Icon size={ICON_SIZE} strokeWidth={ICON_STROKE} /> : label}
      </button>
      {dropdown.open && (
        <div className={menuClassName} style={dropdown.style}>
          {children()}
        </div>
      )}
    </div>
  );
}

export interface EditorToolbarProps {
  editor: Editor;
}

export function EditorToolbar({ editor }: EditorToolbarProps) {
  const { openLinkModal, openImageModal } = useAppStore(
    useShallow((state) => ({
      openLinkModal: state.openLinkModal,
      openImageModal: state.openImageModal,
    })),
  );
  const font = useDropdown();
  const color = useDropdown();
  const highlight = useDropdown();
  const date = useDropdown();

  // The active states are read again after every transaction, selection-only ones included,
  // so they follow the cursor and the marks stored for the next typed text. The bar renders
  // again when one of them changes, and while the date menu is open after every transaction,
  // so that menu shows the dates of its latest rendering; a keystroke that changes neither
  // leaves the bar as it is.
  const { active } = useEditorState({
    editor,
    selector: ({ editor: current, transactionNumber }) => ({
      transactionNumber: date.open ? transactionNumber : 0,
      active: toolbarCommands.map((command) => command.isActive?.(current) ?? false),
    }),
  });
  const isActive = (command: ToolbarCommand) => active[toolbarCommands.indexOf(command)] ?? false;

  const button = (command: ToolbarCommand) => (
    <IconButton
      key={command.title}
      title={command.title}
      icon={command.icon}
      active={isActive(command)}
      onClick={() => run(editor, command)}
    />
  );

  const openLink = () => {
    const href: unknown = editor.getAttributes("link").href;
    openLinkModal(typeof href === "string" ? href : "", {
      type: "toolbar",
      editor,
      action: "setLink",
    });
  };

  return (
    <div className="editor-toolbar">
      <ToolbarDropdown dropdown={font} label="Font" menuClassName="dropdown-menu">
        {() =>
          fontFamilies.map(({ label, value }) => (
            <button
              key={label}
              type="button"
              style={value ? { fontFamily: value } : undefined}
              onClick={() => {
                const chain = editor.chain().focus();
                (value ? chain.setFontFamily(value) : chain.unsetFontFamily()).run();
                font.close();
              }}
            >
              {label}
            </button>
          ))
        }
      </ToolbarDropdown>
      <Divider />
      {markCommands.map(button)}
      <Divider />
      <ToolbarDropdown
        dropdown={color}
        title="Text Color"
        icon={Palette}
        menuClassName="dropdown-menu color-grid"
      >
        {() =>
          textColors.map((value) => (
            <button
              key={value}
              type="button"
              className="color-button"
              title={value}
              style={{ backgroundColor: value }}
              onClick={() => {
                editor.chain().focus().setColor(value).run();
                color.close();
              }}
            />
          ))
        }
      </ToolbarDropdown>
      <ToolbarDropdown
        dropdown={highlight}
        title="Highlight Color"
        icon={Highlighter}
        menuClassName="dropdown-menu color-grid"
      >
        {() =>
          highlightColors.map((value) => {
            const none = value === NO_HIGHLIGHT;
            return (
              <button
                key={value}
                type="button"
                className="color-button"
                title={none ? "None" : value}
                style={{ backgroundColor: none ? "#ffffff" : value }}
                onClick={() => {
                  const chain = editor.chain().focus();
                  (none ? chain.unsetHighlight() : chain.setHighlight({ color: value })).run();
                  highlight.close();
                }}
              />
            );
          })
        }
      </ToolbarDropdown>
      <Divider />
      {alignCommands.map(button)}
      <Divider />
      {headingCommands.map(button)}
      <Divider />
      {listCommands.map(button)}
      <Divider />
      {blockCommands.map(button)}
      <Divider />
      <IconButton title="Link" icon={Link} onClick={openLink} />
      <IconButton
        title="Image"
        icon={Image}
        onClick={() => openImageModal({ type: "toolbar", editor, action: "addImage" })}
      />
      {button(tableCommand)}
      <ToolbarDropdown
        dropdown={date}
        title="Date"
        icon={Calendar}
        menuClassName="date-dropdown-menu"
      >
        {() =>
          dateFormats.map((form, index) => (
            <button
              key={index}
              type="button"
              className="date-format-button"
              onClick={() => {
                // The date of the moment of the choice, not of the menu's last rendering.
                editor.chain().focus().insertContent(form.format(new Date())).run();
                date.close();
              }}
            >
              {form.label}
            </button>
          ))
        }
      </ToolbarDropdown>
    </div>
  );
}
