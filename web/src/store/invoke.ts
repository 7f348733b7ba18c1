// The page's one way to call a native command. The host (the native shell's document-start
// script, or a browser test) places a transport object on the window before this script runs;
// nothing else in the page talks to the native side. Commands, their arguments and their results
// are typed by the native command table (commandTable.ts, generated from it).
import type { CloseAnswer } from "./state";
import type { CommandTable } from "./commandTable";
import { objectJson } from "./jsonText";

export interface QuillMarshTransport {
  /**
   * Calls `command` with its arguments as JSON text. Resolves with the command's result as a
   * parsed JSON value; rejects with an Error whose message is the command's error text.
   */
  invoke(command: string, argsJson: string): Promise<unknown>;
  /**
   * Sets how the page answers the native shell when the window is asked to close, within
   * `waitMs`: a promise of the names of what closing loses and of what is still being stored
   * (both empty: the window closes). Only the first answer set counts.
   */
  onCloseAsked?(answer: (waitMs?: number) => Promise<CloseAnswer | readonly string[]>): void;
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

/** A command's name, as the native command table spells it. */
export type CommandName = keyof CommandTable;
/** The arguments the page sends with `C`. */
export type CommandArgs<C extends CommandName> = CommandTable[C]["args"];
/** What a call of `C` resolves with. */
export type CommandResult<C extends CommandName> = CommandTable[C]["result"];

/** The arguments may be left out where the command has no required one. */
type ArgsParameter<C extends CommandName> =
  {} extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

declare const argsOf: unique symbol;
/** JSON text of the arguments of `C`, as `argsJson` writes it. */
export type ArgsJson<C extends CommandName> = string & { readonly [argsOf]: C };

/**
 * Calls a native command and returns a promise of its result.
 *
 * `args` travels as JSON text: a key whose value is `undefined` disappears, so the command sees
 * that argument as absent, while null is sent as null. Without `args` an empty object is sent.
 * The promise rejects with the command's error text itself (a string), which callers log or show
 * unchanged.
 */
export function invoke<C extends CommandName>(
  command: C,
  ...[args]: ArgsParameter<C>
): Promise<CommandResult<C>> {
  return send(command, () => JSON.stringify(args ?? {}));
}

/**
 * The JSON text of `args`, key by key in their order, the same text as `JSON.stringify(args)`;
 * a long text that the page has registered with `rememberJsonString` is joined from its pieces
 * instead of being escaped afresh (jsonText.ts).
 */
export function argsJson<C extends CommandName>(_command: C, args: CommandArgs<C>): ArgsJson<C> {
  return objectJson(Object.entries(args)) as ArgsJson<C>;
}

/** Calls a native command with arguments already written as JSON text; otherwise as `invoke`. */
export function invokeJson<C extends CommandName>(
  command: C,
  json: () => ArgsJson<NoInfer<C>>,
): Promise<CommandResult<C>> {
  return send(command, json);
}

async function send<C extends CommandName>(
  command: C,
  json: () => string,
): Promise<CommandResult<C>> {
  const transport = window.__QUILLMARSH_TRANSPORT__;
  if (!transport) {
    throw "No command transport: the page runs outside QuillMarsh";
  }
  const text = json();
  try {
    return (await transport.invoke(command, text)) as CommandResult<C>;
  } catch (error) {
    throw errorText(error);
  }
}
