// The page's one way to call a native command. The host (the native shell's document-start
// script, or a browser test) places a transport object on the window before this script runs;
// nothing else in the page talks to the native side.

export interface QuillMarshTransport {
  /**
   * Calls `command` with its arguments as JSON text. Resolves with the command's result as a
   * parsed JSON value; rejects with an Error whose message is the command's error text.
   */
  invoke(command: string, argsJson: string): Promise<unknown>;
  /**
   * Sets how the page answers the native shell when the window is asked to close: a promise of
   * the names of what is not saved (empty: the window closes). Only the first answer set counts.
   */
  onCloseAsked?(answer: () => Promise<string[]>): void;
}

declare global {
  interface Window {
    __QUILLMARSH_TRANSPORT__?: QuillMarshTransport;
  }
}

/** The error text of a failed transport call, whatever shape the transport rejected with. */
function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/**
 * Calls a native command and returns a promise of its result.
 *
 * `args` travels as JSON text: a key whose value is `undefined` disappears, so the command sees
 * that argument as absent, while null is sent as null. Without `args` an empty object is sent.
 * The promise rejects with the command's error text itself (a string), which callers log or show
 * unchanged.
 */
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return invokeJson<T>(command, () => JSON.stringify(args ?? {}));
}

/** Calls a native command with arguments already written as JSON text; otherwise as `invoke`. */
export async function invokeJson<T = unknown>(command: string, argsJson: () => string): Promise<T> {
  const transport = window.__QUILLMARSH_TRANSPORT__;
  if (!transport) {
    throw "No command transport: the page runs outside QuillMarsh";
  }
  const text = argsJson();
  try {
    return (await transport.invoke(command, text)) as T;
  } catch (error) {
    throw errorText(error);
  }
}
