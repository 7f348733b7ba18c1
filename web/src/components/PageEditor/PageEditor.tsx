// The view of one page: its title in a one-line field and its body in the rich-text editor,
// with the formatting toolbar, the table controls and the URL dialog around it. The shell
// mounts one instance per page id, so every piece of state here (the editor and its undo
// history, the width choice, the title field's text) starts afresh for each page.
//
// Every change of the document and of the title is handed on at once: `onChange` receives the
// whole document as stored page text once per editor update, `onTitleChange` the whole title.
// A keystroke renders nothing here: the toolbar and the table controls follow the editor on
// their own, the title field keeps its own text, and the stored content and title can come
// through `contentChanges` and `titleChanges` rather than as new properties at each render.
import { EditorContent, useEditor } from "@tiptap/react";
import { Maximize2, Minimize2 } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../../store";
import { attachCellResizing } from "../../editor/cellResizing";
import { parseStoredText, readStoredContent, serializeDocument } from "../../editor/document";
import { pageExtensions, pageSchema } from "../../editor/pageExtensions";
import { applyDialogInput } from "../../editor/urlDialog";
import { EditorToolbar } from "../EditorToolbar";
import { InputModal } from "../InputModal";
import { TableControls } from "../TableControls";
import { TitleField } from "./TitleField";

export interface PageEditorProps {
  /** The page document as stored; empty text for a page that has none yet. */
  content: string;
  /**
   * Hands `listener` the page document as stored now and again at each later change of it,
   * until the returned function is called; each text is taken as a new `content` would be.
   */
  contentChanges?: (listener: (content: string) => void) => () => void;
  title?: string;
  /** The same for the title (see `TitleField`). */
  titleChanges?: (listener: (title: string) => void) => () => void;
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

/**
 * The editor's "delete" events have no listener here, and making them replays every edit's
 * steps over a copy of the whole document (milliseconds per keystroke on a long page). One
 * object for every render, so that rendering again never reconfigures the editor.
 */
const CORE_EXTENSIONS = { delete: false } as const;

/** How many of the editor's own last texts are recognised when a render hands one back. */
const OWN_TEXTS_KEPT = 8;

/**
 * Which texts the editor already holds. The open document belongs to the editor: a `content`
 * replaces it only when it is neither the text the editor last took nor one it saved itself,
 * that is, when the page's stored content was changed elsewhere. Any render of the shell may
 * hand `content` again, current or a few keystrokes old; none of those is news.
 */
class KnownTexts {
  private taken: string;
  private own: string[] = [];

  constructor(first: string) {
    this.taken = first;
  }

  isKnown(text: string): boolean {
    // Newest first: the store hands back the text just saved far more often than any other.
    return this.own.lastIndexOf(text) !== -1 || text === this.taken;
  }

  /** A text the editor has just saved. */
  saved(text: string): void {
    if (this.own.length === OWN_TEXTS_KEPT) this.own.shift();
    this.own.push(text);
  }

  /** A text from elsewhere that the editor now shows (or keeps, when it cannot be shown). */
  took(text: string): void {
    this.taken = text;
    this.own = [];
  }
}

export function PageEditor({
  content,
  contentChanges,
  title = "",
  titleChanges,
  onChange,
  onTitleChange,
  editable = true,
}: PageEditorProps) {
  const { modalState, closeModal } = useAppStore(
    useShallow((state) => ({ modalState: state.modalState, closeModal: state.closeModal })),
  );
  const [wide, setWide] = useState(false);
  const known = useRef<KnownTexts | null>(null);
  known.current ??= new KnownTexts(content);
  const areaRef = useRef<HTMLDivElement | null>(null);

  const onChangeRef = useRef(onChange);
  useLayoutEffect(() => {
    onChangeRef.current = onChange;
  }, [onChange]);

  // Read once: later contents reach the editor through `takeContent` below.
  const [firstReading] = useState(() => readStoredContent(content, pageSchema()));
  // Why the stored content cannot be shown, while it cannot: the page is then read-only and
  // nothing is saved from the editor, so the stored text stays byte for byte.
  const [unreadable, setUnreadable] = useState(
    "unreadable" in firstReading ? firstReading.unreadable : null,
  );
  const unreadableRef = useRef(unreadable);
  unreadableRef.current = unreadable;

  const editor = useEditor({
    extensions: pageExtensions,
    content: "document" in firstReading ? firstReading.document : "",
    editable: editable && unreadable === null,
    autofocus: false,
    enableInputRules: true,
    enablePasteRules: true,
    // Made during the first render so the page shows at once; transactions do not re-render
    // this component (the toolbar and table controls follow the editor on their own).
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    enableCoreExtensions: CORE_EXTENSIONS,
    onUpdate: ({ editor: updated }) => {
      if (unreadableRef.current !== null) return;
      const text = serializeDocument(updated);
      known.current?.saved(text);
      onChangeRef.current(text);
    },
  });

  const canEdit = editable && unreadable === null;
  useEffect(() => {
    if (editor && !editor.isDestroyed && editor.isEditable !== canEdit) {
      editor.setEditable(canEdit);
    }
  }, [editor, canEdit]);

  // Content from elsewhere: only a text the editor does not know replaces its document.
  const takeContent = useCallback(
    (text: string) => {
      const texts = known.current;
      if (!editor || editor.isDestroyed || !texts || text === "" || texts.isKnown(text)) return;
      texts.took(text);
      const reading = readStoredContent(text, pageSchema());
      if ("unreadable" in reading) {
        setUnreadable(reading.unreadable);
        return;
      }
      setUnreadable(null);
      unreadableRef.current = null;
      const parsed = parseStoredText(text);
      if (parsed && serializeDocument(editor) === JSON.stringify(parsed.value)) return;
      editor.commands.setContent(reading.document);
    },
    [editor],
  );
  useEffect(() => takeContent(content), [content, takeContent]);
  useEffect(() => contentChanges?.(takeContent), [contentChanges, takeContent]);

  useEffect(() => {
    const area = areaRef.current;
    return area && editor ? attachCellResizing(area) : undefined;
  }, [editor]);

  // The toolbar and the table controls follow the editor on their own; a render of this view
  // (a new title property, the dialog) does not render them again.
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

  // Enter in the title: the focus command moves the keyboard focus a frame later; taking it
  // now keeps the very next keystroke from landing in the title.
  const moveIntoBody = useCallback(() => {
    if (!editor || editor.isDestroyed) return;
    editor.view.focus();
    editor.commands.focus("start");
  }, [editor]);

  if (!editor) return null;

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
          <TitleField
            title={title}
            titleChanges={titleChanges}
            onChange={onTitleChange}
            onEnter={moveIntoBody}
          />
          {unreadable === null ? (
            <EditorContent editor={editor} className="editor-content" ref={areaRef} />
          ) : (
            <div className="editor-content editor-unreadable" role="status">
              <p>This page&apos;s stored content cannot be shown here.</p>
              <p>It is kept unchanged, and the page is read-only.</p>
            </div>
          )}
        </div>
      </div>
      {unreadable === null && companions}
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
