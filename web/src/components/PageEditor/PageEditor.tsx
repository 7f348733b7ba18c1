// The view of one page: its title in a one-line field and its body in the rich-text editor,
// with the formatting toolbar, the table controls and the URL dialog around it. The shell
// mounts one instance per page id, so every piece of state here (the editor and its undo
// history, the width choice, the title text, the two flags) starts afresh for each page.
//
// Every change of the document and of the title is handed on at once: `onChange` receives the
// whole document as stored page text once per editor update, `onTitleChange` the whole title.
import { EditorContent, useEditor } from "@tiptap/react";
import { Maximize2, Minimize2 } from "lucide-react";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../store";
import { attachCellResizing } from "../../editor/cellResizing";
import {
  documentFromValue,
  initialDocument,
  parseStoredText,
  serializeDocument,
} from "../../editor/document";
import { pageExtensions, pageSchema } from "../../editor/pageExtensions";
import { applyDialogInput } from "../../editor/urlDialog";
import { EditorToolbar } from "../EditorToolbar";
import { InputModal } from "../InputModal";
import { TableControls } from "../TableControls";

export interface PageEditorProps {
  /** The page document as stored; empty text for a page that has none yet. */
  content: string;
  title?: string;
  /** Called with the whole new page document text after every change of the document. */
  onChange: (content: string) => void;
  /** Called with the title text after every change of the title. */
  onTitleChange: (title: string) => void;
  editable?: boolean;
}

const DIALOG_TEXT = {
  link: { title: "Enter URL", placeholder: "https://example.com" },
  image: { title: "Image URL", placeholder: "https://example.com/image.png" },
} as const;

/** How many of the editor's own last texts are recognised when they come back. */
const OWN_TEXTS_KEPT = 8;

export function PageEditor({
  content,
  title = "",
  onChange,
  onTitleChange,
  editable = true,
}: PageEditorProps) {
  const { modalState, closeModal } = useAppStore(
    useShallow((state) => ({ modalState: state.modalState, closeModal: state.closeModal })),
  );
  const [titleText, setTitleText] = useState(title);
  const [wide, setWide] = useState(false);
  const composing = useRef(false);
  // The stored texts of the editor's own changes since it last took a `content`, newest last
  // (the few newest only). Any of them coming back from the store is an echo of a save, late
  // or not, and is not applied again.
  const ownTexts = useRef<string[]>([]);
  // The text the editor last took or sent: handed again, it needs no look (the first document
  // was made from it a moment ago).
  const shownText = useRef(content);
  const areaRef = useRef<HTMLDivElement | null>(null);

  const onChangeRef = useRef(onChange);
  useLayoutEffect(() => {
    onChangeRef.current = onChange;
  }, [onChange]);

  // Read once: later `content` values reach the editor through the effect below.
  const [firstDocument] = useState(() => initialDocument(content, pageSchema()));

  const editor = useEditor({
    extensions: pageExtensions,
    content: firstDocument,
    editable,
    autofocus: false,
    enableInputRules: true,
    enablePasteRules: true,
    // Made during the first render so the page shows at once; transactions do not re-render
    // this component (the toolbar and table controls follow the editor on their own).
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    // The editor's "delete" events have no listener here, and making them replays every edit's
    // steps over a copy of the whole document (milliseconds per keystroke on a long page).
    enableCoreExtensions: { delete: false },
    onUpdate: ({ editor: updated }) => {
      const text = serializeDocument(updated);
      const own = ownTexts.current;
      if (own.length === OWN_TEXTS_KEPT) own.shift();
      own.push(text);
      shownText.current = text;
      onChangeRef.current(text);
    },
  });

  useEffect(() => {
    if (editor && !editor.isDestroyed && editor.isEditable !== editable) {
      editor.setEditable(editable);
    }
  }, [editor, editable]);

  // Content arriving from outside, looked at whenever the shell hands the editor its props
  // anew (a new `onChange` comes with each): the shell does not hand on the editor's own
  // saves, so the `content` it passes may be the same text as before and yet differ from
  // what the editor shows now.
  useEffect(() => {
    if (!editor || editor.isDestroyed || content === "") return;
    if (content === shownText.current) {
      ownTexts.current = [];
      return;
    }
    if (ownTexts.current.includes(content)) return;
    const parsed = parseStoredText(content);
    if (!parsed) return;
    shownText.current = content;
    ownTexts.current = [];
    if (serializeDocument(editor) === JSON.stringify(parsed.value)) return;
    editor.commands.setContent(documentFromValue(parsed.value, pageSchema()));
  }, [content, onChange, editor]);

  useEffect(() => {
    if (!composing.current) setTitleText(title);
  }, [title]);

  useEffect(() => {
    const area = areaRef.current;
    return area && editor ? attachCellResizing(area, editor.view) : undefined;
  }, [editor]);

  // The toolbar and the table controls follow the editor on their own; a new `content` from
  // the store (every keystroke) does not render them again.
  const companions = useMemo(
    () =>
      editor && (
        <>
          <EditorToolbar editor={editor} />
          <TableControls editor={editor} />
        </>
      ),
    [editor],
  );

  if (!editor) return null;

  const onTitleKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Enter that commits an input-method composition belongs to the composition.
    if (event.key !== "Enter" || composing.current || event.nativeEvent.isComposing) return;
    event.preventDefault();
    // The focus command moves the keyboard focus a frame later; taking it now keeps the very
    // next keystroke from landing in the title.
    editor.view.focus();
    editor.commands.focus("start");
  };

  const dialog = modalState.type ? DIALOG_TEXT[modalState.type] : null;
  const confirmDialog = (text: string) => {
    applyDialogInput(editor, modalState, text);
    closeModal();
  };

  return (
    <div className="editor-wrapper">
      <div className="editor-topbar">
        <button
          type="button"
          className="width-toggle-button"
          title={wide ? "Collapse width" : "Expand width"}
          onClick={() => setWide((current) => !current)}
        >
          {wide ? (
            <Minimize2 size={18} strokeWidth={1.5} />
          ) : (
            <Maximize2 size={18} strokeWidth={1.5} />
          )}
        </button>
      </div>
      <div className="editor-container">
        <div className={wide ? "editor-container-inner wide" : "editor-container-inner"}>
          <input
            type="text"
            className="editor-title"
            placeholder="Untitled"
            value={titleText}
            onChange={(event) => {
              const value = event.target.value;
              setTitleText(value);
              if (!composing.current) onTitleChange(value);
            }}
            onCompositionStart={() => {
              composing.current = true;
            }}
            onCompositionEnd={(event) => {
              composing.current = false;
              onTitleChange(event.currentTarget.value);
            }}
            onKeyDown={onTitleKeyDown}
          />
          <EditorContent editor={editor} className="editor-content" ref={areaRef} />
        </div>
      </div>
      {companions}
      {dialog && (
        <InputModal
          title={dialog.title}
          placeholder={dialog.placeholder}
          defaultValue={modalState.defaultValue}
          isOpen={modalState.isOpen}
          onConfirm={confirmDialog}
          onCancel={closeModal}
        />
      )}
    </div>
  );
}
