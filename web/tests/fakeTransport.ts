// A stand-in for the native command bridge in unit tests: records every call with its raw
// argument JSON and answers from a per-command handler (a value, or a thrown error text).
import { vi } from "vitest";
import { useAppStore } from "../src/store";

export interface Call {
  command: string;
  argsJson: string;
  args: Record<string, unknown>;
}

type Handler = (args: Record<string, unknown>) => unknown;

export function installFakeTransport(handlers: Record<string, Handler | unknown> = {}) {
  const calls: Call[] = [];
  const table: Record<string, Handler | unknown> = { ...handlers };
  const invoke = vi.fn(async (command: string, argsJson: string) => {
    const args = JSON.parse(argsJson) as Record<string, unknown>;
    calls.push({ command, argsJson, args });
    if (!(command in table)) return null;
    const entry = table[command];
    if (typeof entry === "function") {
      try {
        return await (entry as Handler)(args);
      } catch (error) {
        throw error instanceof Error ? error : new Error(String(error));
      }
    }
    return entry;
  });
  window.__QUILLMARSH_TRANSPORT__ = { invoke };
  return {
    calls,
    commands: () => calls.map((call) => call.command),
    /** Replaces how `command` answers from now on. */
    on(command: string, entry: Handler | unknown) {
      table[command] = entry;
    },
    fail(command: string, text: string) {
      table[command] = () => {
        throw new Error(text);
      };
    },
  };
}

/** Puts the store back as the page starts: its state, its saves and timers, its kept texts. */
export function resetStore() {
  useAppStore.getState().reset();
}

/** Lets every pending promise callback run. */
export async function flush() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}
