// Animation frames that run only when a test says so, to see a list between the frames that
// grow it.
import { act } from "@testing-library/react";
import { vi } from "vitest";

export function holdFrames() {
  const frames = new Map<number, FrameRequestCallback>();
  let next = 1;
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
    frames.set(next, callback);
    return next++;
  });
  vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => void frames.delete(id));
  return {
    pending: () => frames.size,
    run() {
      const due = [...frames.values()];
      frames.clear();
      act(() => due.forEach((callback) => callback(performance.now())));
    },
  };
}
