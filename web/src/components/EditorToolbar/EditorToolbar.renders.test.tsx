// The bar renders again only for what it shows: a change of an active state, and, while the
// date menu is open, every transaction (the menu shows the dates of its latest rendering).
import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import { CLOSED_MODAL, useAppStore } from "../../store";
import { EditorToolbar } from "./EditorToolbar";
import { mountEditor } from "../../../tests/mountEditor";

beforeEach(() => useAppStore.setState({ modalState: CLOSED_MODAL }));

test("an open date menu shows the dates of the latest transaction", () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  try {
    vi.setSystemTime(new Date(2025, 0, 31, 23, 59));
    const { editor } = mountEditor("<p>one two</p>", (e) => <EditorToolbar editor={e} />);
    act(() => {
      fireEvent.click(screen.getByTitle("Date"));
    });
    expect(screen.getByRole("button", { name: "January 31, 2025" })).toBeInTheDocument();

    vi.setSystemTime(new Date(2025, 1, 1, 0, 1));
    act(() => {
      editor.commands.setTextSelection(3);
    });
    expect(screen.getByRole("button", { name: "February 1, 2025" })).toBeInTheDocument();
  } finally {
    vi.useRealTimers();
  }
});

test("typing and moving the cursor keep the active states current", () => {
  const { editor } = mountEditor("<p>plain <strong>bold</strong></p>", (e) => (
    <EditorToolbar editor={e} />
  ));
  const bold = () => screen.getByTitle("Bold (Ctrl+B)");
  act(() => {
    editor.commands.setTextSelection(3);
  });
  expect(bold()).not.toHaveClass("is-active");
  act(() => {
    editor.commands.insertContent("x");
  });
  expect(bold()).not.toHaveClass("is-active");
  act(() => {
    editor.commands.setTextSelection(10);
  });
  expect(bold()).toHaveClass("is-active");
  act(() => {
    editor.commands.toggleBold();
  });
  expect(bold()).not.toHaveClass("is-active");
});
