// The page editor's formatting bar: one row of buttons and four dropdowns that change the open
// page's formatting or insert blocks, each through one command chain on the editor. The bar
// keeps no state of its own besides which dropdowns are open; everything else lives in the
// editor's document, which the page editor saves. Link and image addresses are asked for by
// the page editor's URL dialog, opened here through the store.
import type { Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import { Calendar, Highlighter, Image, Link, Palette, type LucideIcon } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { keepFocus } from "../../hooks/focusReturn";
import { useAppStore } from "../../store";
import {
  dateFormats,
  fontFamilies,
  highlightColors,
  NO_HIGHLIGHT,
  textColors,
} from "../../editor/menus";
import {
  alignCommands,
  blockCommands,
  headingCommands,
  listCommands,
  markCommands,
  tableCommand,
  toolbarCommands,
  type ToolbarCommand,
} from "./toolbarCommands";
import { useDropdown, type Dropdown } from "./useDropdown";

const ICON_SIZE = 18;
const ICON_STROKE = 1.5;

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
        <div className={menuClassName} style={dropdown.style} ref={dropdown.menuRef}>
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

  // No press on the bar or its menus takes the focus from where the user is typing: the editor
  // keeps its selection for the command, and a dialog or menu opened here finds the focus where
  // it was, to give it back there when it closes.
  return (
    <div className="editor-toolbar" onMouseDown={keepFocus}>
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
