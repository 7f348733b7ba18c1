// The pages: loading them, creating one, saving an edited one and deleting one.
import { argsJson, invoke, invokeJson } from "../invoke";
import { keepUnstored } from "../saves";
import type { PageActions, Slice } from "../state";
import { loadOutcome } from "./loadOutcome";

export const pagesSlice: Slice<PageActions> = (set, get, saves) => ({
  loadPages: async (workspaceId) => {
    try {
      const { loaded, unstored } = await saves.load("page", () =>
        invoke("get_pages", { workspaceId }),
      );
      set((state) => ({
        pages: keepUnstored(loaded, unstored, state.pages, (page) => page.id),
        ...loadOutcome(get, "pages"),
      }));
    } catch (error) {
      console.error("Failed to load pages:", error);
      set(loadOutcome(get, "pages", error));
    }
  },

  createPage: async (title, workspaceId, parentPageId) => {
    const page = await saves.write("create", { kind: "page", id: null }, () =>
      invoke("create_page", { title, workspaceId, parentPageId }),
    );
    set((state) => ({ pages: [...state.pages, page] }));
    return page;
  },

  updatePage: async (page) => {
    set((state) => ({ pages: state.pages.map((p) => (p.id === page.id ? page : p)) }));
    try {
      await saves.save({ kind: "page", id: page.id }, "Failed to save page:", () =>
        // Written key by key so that a long page document, whose escaped form the editor keeps
        // in pieces, is not escaped afresh: the same text as `JSON.stringify` of the record.
        invokeJson("update_page", () =>
          argsJson("update_page", {
            id: page.id,
            title: page.title,
            content: page.content,
            workspaceId: page.workspace_id,
            parentPageId: page.parent_page_id,
            position: page.position,
          }),
        ),
      );
    } catch (error) {
      console.error("Failed to save page:", error);
    }
  },

  deletePage: async (id) => {
    await saves.write("delete", { kind: "page", id }, () => invoke("delete_page", { id }));
    set((state) => ({
      pages: state.pages.filter((p) => p.id !== id),
      selectedPageId: state.selectedPageId === id ? null : state.selectedPageId,
    }));
  },
});
