// Work that should wait until the window has drawn what it shows now: a big reply or a long
// page's highlighting would otherwise hold the first frame back.

/** How long to wait for a first frame that a window not being drawn never shows. */
const FIRST_FRAME_FALLBACK_MS = 100;

/**
 * Runs `run` once, in a task after the next frame (or after a short wait where no frame comes:
 * a hidden window, a page without frames). Returns a function that cancels it if not yet run.
 */
export function afterFirstFrame(run: () => void): () => void {
  let done = false;
  const timers: ReturnType<typeof setTimeout>[] = [];
  let frame: number | undefined;
  const cancel = () => {
    done = true;
    timers.forEach(clearTimeout);
    if (frame !== undefined) cancelAnimationFrame(frame);
  };
  const once = () => {
    if (done) return;
    cancel();
    run();
  };
  if (typeof requestAnimationFrame !== "function" || document.visibilityState === "hidden") {
    timers.push(setTimeout(once, 0));
    return cancel;
  }
  frame = requestAnimationFrame(() => timers.push(setTimeout(once, 0)));
  timers.push(setTimeout(once, FIRST_FRAME_FALLBACK_MS));
  return cancel;
}
