import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { Setting } from "../../store";
import { parseExpandedNodes, useExpandedNodes } from "./expandedNodes";

describe("parseExpandedNodes", () => {
  test.each([
    ['["w1","p2"]', ["w1", "p2"]],
    ["[]", []],
    ["null", []],
    ['"ab"', ["a", "b"]],
    ['[1, "x", null, ["y"]]', ["x"]],
    ["not json", null],
    ["", null],
    ["42", null],
    ["true", null],
    ['{"0":"w1"}', null],
  ])("%s gives %j", (value, ids) => {
    expect(parseExpandedNodes(value)).toEqual(ids);
  });
});

describe("useExpandedNodes", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const theme: Setting = { key: "theme", value: "system" };
  const stored = (value: string): Setting[] => [theme, { key: "expanded_nodes", value }];

  function setup(initial: Setting[] = []) {
    const saveSetting = vi.fn(async (_key: string, _value: string) => {});
    const hook = renderHook(({ settings }) => useExpandedNodes(settings, saveSetting), {
      initialProps: { settings: initial },
    });
    return { saveSetting, hook };
  }

  test("nothing is loaded or written while the settings list is empty", () => {
    const { saveSetting, hook } = setup();
    act(() => hook.result.current.toggle("w1"));
    act(() => vi.advanceTimersByTime(2000));
    expect(saveSetting).not.toHaveBeenCalled();
    expect(hook.result.current.isExpanded("w1")).toBe(true);
  });

  test("the stored set replaces earlier changes, and is written back 500 ms after loading", () => {
    const { saveSetting, hook } = setup();
    act(() => hook.result.current.toggle("early"));
    hook.rerender({ settings: stored('["w1","p1"]') });
    expect([...hook.result.current.expanded]).toEqual(["w1", "p1"]);
    act(() => vi.advanceTimersByTime(499));
    expect(saveSetting).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(saveSetting).toHaveBeenCalledExactlyOnceWith("expanded_nodes", '["w1","p1"]');
  });

  test.each([
    ["no row", [theme]],
    ["a value that is not JSON", stored("{oops")],
    ["a JSON object", stored('{"a":1}')],
  ])("%s keeps the set as it was and writes it", (_name, settings) => {
    const { saveSetting, hook } = setup();
    act(() => hook.result.current.toggle("early"));
    hook.rerender({ settings });
    act(() => vi.advanceTimersByTime(500));
    expect(saveSetting).toHaveBeenCalledExactlyOnceWith("expanded_nodes", '["early"]');
  });

  test("a burst of changes is written once, with the final set in opening order", () => {
    const { saveSetting, hook } = setup(stored('["a"]'));
    act(() => vi.advanceTimersByTime(500));
    saveSetting.mockClear();
    const { toggle, expand } = hook.result.current;
    act(() => toggle("b"));
    act(() => vi.advanceTimersByTime(300));
    act(() => toggle("c"));
    act(() => vi.advanceTimersByTime(300));
    act(() => toggle("a"));
    act(() => expand("b"));
    act(() => toggle("a"));
    act(() => vi.advanceTimersByTime(499));
    expect(saveSetting).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(saveSetting).toHaveBeenCalledExactlyOnceWith("expanded_nodes", '["b","c","a"]');
  });

  test("after the settings failed to load, a setting saved meanwhile neither loads nor writes the set", () => {
    const saveSetting = vi.fn(async (_key: string, _value: string) => {});
    const hook = renderHook(
      ({ settings, failed }) => useExpandedNodes(settings, saveSetting, failed),
      { initialProps: { settings: [] as Setting[], failed: true } },
    );
    // The only row is one the user's own save just added; the stored set was never read.
    hook.rerender({ settings: [{ key: "last_view", value: "todo" }], failed: true });
    act(() => hook.result.current.toggle("w1"));
    act(() => vi.advanceTimersByTime(2000));
    expect(saveSetting).not.toHaveBeenCalled();
    expect(hook.result.current.isExpanded("w1")).toBe(true);
  });

  test("settings that change later are not loaded again", () => {
    const { hook } = setup(stored('["a"]'));
    hook.rerender({ settings: stored('["z"]') });
    expect([...hook.result.current.expanded]).toEqual(["a"]);
  });
});
