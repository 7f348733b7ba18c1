import { act, renderHook } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { useAppStore } from "../store";
import { installFakeTransport, resetStore } from "../../tests/fakeTransport";
import { useInlineEdit } from "./useInlineEdit";

test("an edit ends once, and only an ending of the open edit counts", () => {
  const onCommit = vi.fn();
  const { result } = renderHook(() => useInlineEdit<{ id: string }>(onCommit));
  act(() => result.current.begin({ id: "a" }, "old"));
  act(() => result.current.begin({ id: "b" }, "B"));
  act(() => result.current.change("B2"));
  // A late blur of the first field ends nothing.
  act(() => result.current.end("a", true));
  expect(result.current.edit).toEqual({ subject: { id: "b" }, text: "B2" });
  // Enter, then the blur of the field as it goes away.
  act(() => {
    result.current.end("b", true);
    result.current.end("b", true);
  });
  expect(onCommit.mock.calls).toEqual([[{ subject: { id: "b" }, text: "B2" }]]);
  expect(result.current.edit).toBeNull();

  act(() => result.current.begin({ id: "c" }, "C"));
  act(() => {
    result.current.end("c", false);
    result.current.end("c", true);
  });
  expect(onCommit).toHaveBeenCalledTimes(1);
});

test("an edit open when the window is asked to close is committed then, once", async () => {
  resetStore();
  installFakeTransport();
  const write = { done: Promise.resolve(), name: "the edit" };
  const onCommit = vi.fn(() => write);
  const { result, unmount } = renderHook(() => useInlineEdit<{ id: string }>(onCommit));
  const closeAnswer = () => useAppStore.getState().closeAnswer();

  act(() => result.current.begin({ id: "a" }, "old"));
  act(() => result.current.change("typed"));
  await act(async () => void (await closeAnswer()));
  expect(onCommit.mock.calls).toEqual([[{ subject: { id: "a" }, text: "typed" }]]);
  expect(result.current.edit).toBeNull();
  // Ended: neither a later question nor the field's blur commits it again.
  await act(async () => void (await closeAnswer()));
  act(() => result.current.end("a", true));
  expect(onCommit).toHaveBeenCalledTimes(1);

  // An edit cancelled with Escape, or whose component has gone, is no longer closing's.
  act(() => result.current.begin({ id: "b" }, "B"));
  act(() => result.current.end("b", false));
  act(() => result.current.begin({ id: "c" }, "C"));
  unmount();
  await closeAnswer();
  expect(onCommit).toHaveBeenCalledTimes(1);
});
