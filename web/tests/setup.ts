// jsdom lacks a few layout calls that ProseMirror and our components use while typing and
// clicking; without them vitest fails the run on unhandled errors even when tests pass.
import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

const emptyRect = (): DOMRect => new DOMRect(0, 0, 0, 0);
const emptyRects = (): DOMRectList => {
  const list = [] as unknown as DOMRectList & DOMRect[];
  (list as unknown as { item: (i: number) => DOMRect | null }).item = () => null;
  return list;
};

Range.prototype.getBoundingClientRect = emptyRect;
Range.prototype.getClientRects = emptyRects;
if (!document.elementFromPoint) document.elementFromPoint = () => null;
Element.prototype.scrollIntoView = function scrollIntoView() {};

// Unmount what each test rendered (the runner has no globals, so Testing Library cannot hook
// its own cleanup in), then take away any fake command bridge the test installed, so that the
// next test starts without one.
afterEach(() => {
  cleanup();
  delete window.__QUILLMARSH_TRANSPORT__;
});
