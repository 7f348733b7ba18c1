// The tree reads only the fields of the pages that it shows or orders by, so an edit of a page's
// content leaves it as it is; every later change of a title or a place must still show.
import { act, render, within } from "@testing-library/react";
import { beforeEach, expect, test } from "vitest";
import { installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { useAppStore, type Page } from "../../store";
import { Sidebar } from "./Sidebar";
import { page } from "../../../tests/treeRecords";

beforeEach(() => {
  resetStore();
  installFakeTransport({ get_app_version: "1.0.0" });
});

const rowNames = () =>
  [...document.querySelectorAll(".tree-node-name")].map((element) => element.textContent);

function edit(id: string, change: Partial<Page>) {
  const current = useAppStore.getState().pages.find((candidate) => candidate.id === id)!;
  act(() => void useAppStore.getState().updatePage({ ...current, ...change }));
}

test("content edits leave the tree; titles, moves and new pages after them show", () => {
  act(() =>
    useAppStore.setState({
      pages: [page("a", 0, { title: "Alpha" }), page("b", 1, { title: "Beta" })],
    }),
  );
  render(<Sidebar />);
  expect(rowNames()).toEqual(["Alpha", "Beta"]);

  edit("a", { content: '{"type":"doc","content":[{"type":"paragraph"}]}' });
  expect(rowNames()).toEqual(["Alpha", "Beta"]);

  edit("a", { title: "Alpha renamed" });
  expect(rowNames()).toEqual(["Alpha renamed", "Beta"]);

  edit("b", { content: "{}" });
  edit("b", { position: -1 });
  expect(rowNames()).toEqual(["Beta", "Alpha renamed"]);

  edit("a", { parent_page_id: "b" });
  const beta = document.querySelector<HTMLElement>('[data-node-id="b"]')!;
  expect(within(beta).getByTitle("Add subpage")).toBeInTheDocument();
  expect(beta.querySelector(".tree-expand-btn")).not.toBeNull();

  act(() =>
    useAppStore.setState((state) => ({
      pages: [...state.pages, page("c", 5, { title: "Gamma" })],
    })),
  );
  expect(rowNames()).toEqual(["Beta", "Gamma"]);
});
