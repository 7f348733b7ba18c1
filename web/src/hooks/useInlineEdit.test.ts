import { act, renderHook } from "@testing-library/react";
import { expect, test, vi } from "vitest";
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
