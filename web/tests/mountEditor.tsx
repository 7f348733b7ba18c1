// A page editor for component tests: the page's real extension set in an editor mounted by
// React (the slash menu's pop-up needs a mounted editor), inside the page's container and
// content elements, with the companions under test rendered beside it.
import type { Content, Editor } from "@tiptap/core";
import { EditorContent, useEditor } from "@tiptap/react";
import { render, type RenderResult } from "@testing-library/react";
import type { ReactNode } from "react";
import { pageExtensions } from "../src/editor/pageExtensions";

export function mountEditor(
  content: Content,
  companions?: (editor: Editor) => ReactNode,
): RenderResult & { editor: Editor } {
  const holder: { editor: Editor | null } = { editor: null };
  function Host() {
    const editor = useEditor({ extensions: pageExtensions, content, immediatelyRender: true });
    holder.editor = editor;
    return (
      <div className="editor-container">
        <div className="editor-content">
          <EditorContent editor={editor} />
        </div>
        {editor && companions?.(editor)}
      </div>
    );
  }
  const result = render(<Host />);
  if (!holder.editor) throw new Error("the editor was not made during the first render");
  return { ...result, editor: holder.editor };
}
