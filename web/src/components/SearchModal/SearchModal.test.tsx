// The search dialog against a fake command bridge: the Ctrl/Meta+K toggle and Escape, one
// search per change, the result list and its empty text, and choosing a result.
import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, expect, test } from "vitest";
import { useAppStore, type Page } from "../../store";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { page as pageRecord } from "../../../tests/records";
import { holdFrames } from "../../../tests/heldFrames";
import { FIRST_ROWS, ROWS_PER_FRAME, SearchModal } from "./SearchModal";

const page = (id: string, title: string, updated_at = "2025-03-04T23:30:00+00:00"): Page =>
  pageRecord(id, { title, created_at: updated_at, updated_at });

let transport: ReturnType<typeof installFakeTransport>;
const isOpen = () => useAppStore.getState().isSearchOpen;
const key = (init: KeyboardEventInit) => act(() => void fireEvent.keyDown(window, init));

beforeEach(() => {
  resetStore();
  transport = installFakeTransport();
});

test("Ctrl+K and Meta+K toggle the dialog, Shift+K does nothing, Escape closes", () => {
  render(<SearchModal />);
  expect(document.querySelector(".search-overlay")).toBeNull();
  const event = new KeyboardEvent("keydown", { key: "k", ctrlKey: true, cancelable: true });
  act(() => void window.dispatchEvent(event));
  expect(event.defaultPrevented).toBe(true);
  expect(isOpen()).toBe(true);
  expect(screen.getByPlaceholderText("Search pages...")).toHaveFocus();
  key({ key: "k", ctrlKey: true });
  expect(isOpen()).toBe(false);
  key({ key: "k", metaKey: true });
  expect(isOpen()).toBe(true);
  key({ key: "K", ctrlKey: true, shiftKey: true });
  expect(isOpen()).toBe(true);
  key({ key: "Escape" });
  expect(isOpen()).toBe(false);
});

test("one search per change; the list shows results, the empty text, or nothing", async () => {
  transport.on("search_pages", (args: Record<string, unknown>) =>
    args.query === "ab" ? [page("p1", "Alpha beta"), page("p2", "")] : [],
  );
  useAppStore.setState({ isSearchOpen: true });
  render(<SearchModal />);
  const input = screen.getByPlaceholderText("Search pages...");
  await userEvent.type(input, "ab");
  expect(transport.calls.map((c) => c.args.query)).toEqual(["a", "ab"]);
  const items = document.querySelectorAll(".search-result-item");
  expect(items).toHaveLength(2);
  expect(items[0].querySelector(".search-result-title")).toHaveTextContent("Alpha beta");
  expect(items[1].querySelector(".search-result-title")!.textContent).toBe("");
  expect(items[0].querySelector(".search-result-date")!.textContent).toBe(
    new Date("2025-03-04T23:30:00+00:00").toLocaleDateString(),
  );

  await userEvent.clear(input);
  expect(document.querySelector(".search-results")).toBeNull();

  await userEvent.type(input, "  ");
  expect(transport.calls).toHaveLength(2); // spaces only: no command
  expect(document.querySelector(".search-empty")!.textContent).toBe('No results for "  "');
});

test("choosing a result selects the page and closes the dialog", async () => {
  transport.on("search_pages", [page("p9", "Target")]);
  useAppStore.setState({ isSearchOpen: true, currentView: "todo" });
  render(<SearchModal />);
  fireEvent.change(screen.getByPlaceholderText("Search pages..."), { target: { value: "tar" } });
  await act(flush);
  fireEvent.click(screen.getByText("Target"));
  expect(useAppStore.getState()).toMatchObject({
    selectedPageId: "p9",
    currentView: "editor",
    isSearchOpen: false,
    searchQuery: "",
    searchResults: [],
  });
});

test("the overlay and the close button close it; clicks inside do not", () => {
  useAppStore.setState({ isSearchOpen: true });
  render(<SearchModal />);
  fireEvent.click(document.querySelector(".search-modal")!);
  expect(isOpen()).toBe(true);
  fireEvent.click(document.querySelector(".search-overlay")!);
  expect(isOpen()).toBe(false);
  act(() => useAppStore.getState().openSearch());
  fireEvent.click(document.querySelector(".search-close-btn")!);
  expect(isOpen()).toBe(false);
  expect(transport.calls).toEqual([]);
});

const manyPages = (prefix: string, count: number) =>
  Array.from({ length: count }, (_, i) => page(`${prefix}${i}`, `${prefix} ${i}`));
const shownTitles = () =>
  [...document.querySelectorAll(".search-result-title")].map((title) => title.textContent);
const titlesOf = (pages: Page[]) => pages.map((p) => p.title);

test("thousands of results: the first rows come with the reply, the rest a chunk per frame, in order", async () => {
  const frames = holdFrames();
  const results = manyPages("r", 1000);
  transport.on("search_pages", results);
  useAppStore.setState({ isSearchOpen: true });
  render(<SearchModal />);
  fireEvent.change(screen.getByPlaceholderText("Search pages..."), { target: { value: "r" } });
  await act(flush);
  expect(shownTitles()).toEqual(titlesOf(results.slice(0, FIRST_ROWS)));
  let chunks = 0;
  while (frames.pending() > 0) {
    frames.run();
    chunks++;
    expect(shownTitles()).toEqual(titlesOf(results.slice(0, FIRST_ROWS + chunks * ROWS_PER_FRAME)));
  }
  expect(chunks).toBe(Math.ceil((1000 - FIRST_ROWS) / ROWS_PER_FRAME));
  expect(shownTitles()).toEqual(titlesOf(results));
});

test("a newer reply starts the list over and cancels the older one's rendering", async () => {
  const frames = holdFrames();
  const older = manyPages("old", 900);
  const newer = manyPages("new", 700);
  transport.on("search_pages", (args: Record<string, unknown>) =>
    args.query === "o" ? older : newer,
  );
  useAppStore.setState({ isSearchOpen: true });
  render(<SearchModal />);
  const input = screen.getByPlaceholderText("Search pages...");
  fireEvent.change(input, { target: { value: "o" } });
  await act(flush);
  frames.run();
  expect(shownTitles()).toHaveLength(FIRST_ROWS + ROWS_PER_FRAME);

  fireEvent.change(input, { target: { value: "on" } });
  await act(flush);
  expect(shownTitles()).toEqual(titlesOf(newer.slice(0, FIRST_ROWS)));
  expect(frames.pending()).toBe(1);
  while (frames.pending() > 0) frames.run();
  expect(shownTitles()).toEqual(titlesOf(newer));

  // A blank query empties the list at once and leaves nothing to render later.
  fireEvent.change(input, { target: { value: " " } });
  fireEvent.change(input, { target: { value: "o" } });
  await act(flush);
  fireEvent.change(input, { target: { value: "" } });
  expect(frames.pending()).toBe(0);
  expect(document.querySelector(".search-results")).toBeNull();
});
