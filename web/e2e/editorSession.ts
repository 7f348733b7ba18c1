// What the page editor's browser tests share: one app per test file, opened before its tests
// and closed after them, and the ways to open a fresh page in it and to read what is stored.
import { afterAll, beforeAll, expect } from "vitest";
import type { JSONContent } from "@tiptap/core";
import type { Page } from "../src/store/types";
import { openApp, type AppSession } from "./harness";

export let app: AppSession;

/** Opens the app before the calling file's tests and closes it after them. */
export function useEditorApp(): void {
  beforeAll(async () => {
    app = await openApp();
  });

  afterAll(async () => {
    await app?.close();
  });
}

export const editorArea = () => app.page.locator(".editor-content .ProseMirror");
export const keyboard = () => app.page.keyboard;

export async function storedPage(id: string): Promise<Page> {
  const pages = await app.call<Page[]>("get_pages");
  const page = pages.find((candidate) => candidate.id === id);
  if (!page) throw new Error(`page ${id} is not stored`);
  return page;
}

/** The open editor's document as the page would store it. */
export function editorText(): Promise<string> {
  return app.page.evaluate(() => {
    const dom = document.querySelector(".editor-content .ProseMirror") as unknown as {
      editor: { getJSON(): unknown };
    };
    return JSON.stringify(dom.editor.getJSON());
  });
}

/** Creates a page, makes it the selected one and opens the page afresh on it. */
export async function openNewPage(title: string): Promise<string> {
  const page = await app.call<Page>("create_page", { title });
  await app.call("set_setting", { key: "last_selected_page", value: page.id });
  await app.call("set_setting", { key: "last_view", value: "editor" });
  await app.reload();
  await editorArea().waitFor();
  return page.id;
}

/** Waits until the stored content equals the editor's own document text, and returns it. */
export async function settled(id: string): Promise<string> {
  let text = "";
  let content: string | null = null;
  await expect
    .poll(
      async () => {
        text = await editorText();
        content = (await storedPage(id)).content;
        return content === text;
      },
      { timeout: 5_000 },
    )
    .toBe(true)
    .catch((error: unknown) => {
      throw new Error(`stored content ${content} never became the editor's ${text}`, {
        cause: error,
      });
    });
  return text;
}

export const paragraphText = (text: string) =>
  `{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","text":${JSON.stringify(text)}}]}`;

export const nodes = (node: JSONContent): JSONContent[] => [
  node,
  ...(node.content ?? []).flatMap(nodes),
];
