// The native shell's document-start script (the page's side of the command bridge), run here on
// its own over a stand-in for WebKit's message handler, so that the orders in which replies and
// their parts come in can be chosen one by one; a real window only ever shows one of them.
import { readFileSync } from "node:fs";
// The page's tests run in jsdom, whose own URL class the file system calls do not take.
import { URL as FileUrl } from "node:url";
import { describe, expect, test } from "vitest";
import type { QuillMarshTransport } from "../src/store/invoke";
import { flush } from "./fakeTransport";

const SECRET = "5eC2e7";
const FOREIGN = "Calls are accepted only from the application's own page";
const NOT_JSON = "The command's result is not valid JSON";
const GONE = "The rest of the command's result is no longer available";

// Filled in as the shell fills it in: the first place of each name.
const source = readFileSync(
  new FileUrl("../../native/src/shell/bridge_script.js", import.meta.url),
  "utf8",
)
  .replace("@SECRET@", SECRET)
  .replace("@FOREIGN@", FOREIGN);

type Message = Record<string, unknown>;

interface Posted {
  message: Message;
  resolve(value: unknown): void;
  /** Rejects as WebKit does for an error reply: with an Error holding the text. */
  reject(text: string): void;
}

type Listener = (event: KeyEventStandIn) => void;

/** The parts of a key event that the script reads or calls. */
interface KeyEventStandIn {
  keyCode: number;
  code: string;
  defaultPrevented: boolean;
  stopped: boolean;
  preventDefault(): void;
  stopImmediatePropagation(): void;
}

interface BridgeWindow {
  addEventListener(type: string, listener: Listener, capture?: boolean): void;
  webkit: { messageHandlers: { quillmarsh: { postMessage(message: Message): Promise<unknown> } } };
  __QUILLMARSH_TRANSPORT__?: QuillMarshTransport;
  __QUILLMARSH_ASK_CLOSE__?: (asker: unknown, waitMs?: unknown) => Promise<unknown>;
  __QUILLMARSH_KEYS_SEEN__?: number;
}

/** Runs the script against its own window object, whose handler holds every message posted. */
function loadBridge() {
  const posted: Posted[] = [];
  const listeners: { type: string; listener: Listener }[] = [];
  const win: BridgeWindow = {
    addEventListener: (type, listener) => listeners.push({ type, listener }),
    webkit: {
      messageHandlers: {
        quillmarsh: {
          postMessage: (message) =>
            new Promise((resolve, reject) => {
              posted.push({ message, resolve, reject: (text) => reject(new Error(text)) });
            }),
        },
      },
    },
  };
  new Function("window", source)(win);
  const calls = () => posted.filter((p) => "command" in p.message);
  const parts = () => posted.filter((p) => "part" in p.message);
  const settled: string[] = [];
  /** Notes the name once the promise settles, whichever way. */
  const track = <T>(name: string, promise: Promise<T>) => {
    promise.then(
      () => settled.push(name),
      () => settled.push(name),
    );
    return promise;
  };
  /** Dispatches a key event to the script's listeners as the window would, in their order. */
  const key = (type: "keydown" | "keyup", keyCode: number, code: string) => {
    const event: KeyEventStandIn = {
      keyCode,
      code,
      defaultPrevented: false,
      stopped: false,
      preventDefault: () => void (event.defaultPrevented = true),
      stopImmediatePropagation: () => void (event.stopped = true),
    };
    for (const listener of listeners) {
      if (listener.type === type && !event.stopped) listener.listener(event);
    }
    return event;
  };
  const keydown = (keyCode: number, code: string) => key("keydown", keyCode, code);
  return {
    win,
    transport: win.__QUILLMARSH_TRANSPORT__!,
    posted,
    calls,
    parts,
    settled,
    track,
    key,
    keydown,
  };
}

/** A reply in parts as the native side gives it: the first part's text, the id, the count. */
const inParts = (id: number, count: number) => [JSON.stringify([{ id: "r0" }]), id, count];
const partText = (index: number) => JSON.stringify([{ id: `r${index}` }]);
const ids = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `r${i}` }));

describe("the page's side of the command bridge", () => {
  test("a call carries the secret, its command and its arguments, and resolves with the parsed text", async () => {
    const bridge = loadBridge();
    const got = bridge.transport.invoke("get_pages", '{"workspaceId":"w1"}');
    const bare = bridge.transport.invoke("get_app_version", undefined as unknown as string);
    const broken = bridge.transport.invoke("get_todos", "{}");
    expect(bridge.calls().map((c) => c.message)).toEqual([
      { secret: SECRET, command: "get_pages", args: '{"workspaceId":"w1"}' },
      { secret: SECRET, command: "get_app_version", args: "" },
      { secret: SECRET, command: "get_todos", args: "{}" },
    ]);
    const [first, second, third] = bridge.calls();
    first.resolve('[{"id":"p1","title":"Trip \\"notes\\""}]');
    second.resolve('"0.1.0"');
    third.resolve("[{");
    await expect(got).resolves.toEqual([{ id: "p1", title: 'Trip "notes"' }]);
    await expect(bare).resolves.toBe("0.1.0");
    await expect(broken).rejects.toThrow(NOT_JSON);
    // The page's own scripts cannot put another transport in its place.
    expect(() => {
      bridge.win.__QUILLMARSH_TRANSPORT__ = { invoke: async () => null };
    }).toThrow(TypeError);
  });

  test.each([
    ["in order", [1, 2, 3]],
    ["last first", [3, 2, 1]],
    ["the first of them last", [2, 3, 1]],
  ])(
    "parts that come in %s are joined in order, and the small answer after them waits",
    async (_, order) => {
      const bridge = loadBridge();
      const big = bridge.track("big", bridge.transport.invoke("search_pages", '{"query":"z"}'));
      const small = bridge.track("small", bridge.transport.invoke("get_app_version", ""));
      const [bigCall, smallCall] = bridge.calls();
      bigCall.resolve(inParts(7, 4));
      smallCall.resolve('"0.1.0"');
      await flush();
      // Every other part is asked for at once, before any of them is in.
      expect(bridge.parts().map((p) => p.message)).toEqual(
        [1, 2, 3].map((index) => ({ secret: SECRET, part: 7, index })),
      );
      for (const index of order) {
        expect(bridge.settled).toEqual([]);
        bridge.parts()[index - 1].resolve(partText(index));
        await flush();
      }
      await expect(big).resolves.toEqual(ids(4));
      await expect(small).resolves.toBe("0.1.0");
      expect(bridge.settled).toEqual(["big", "small"]);
    },
  );

  test.each([
    ["a part that the native side no longer has", (p: Posted) => p.reject(GONE), GONE],
    ["a part that is not JSON", (p: Posted) => p.resolve('[{"id":'), NOT_JSON],
  ])(
    "%s rejects its call with that text; the calls after it still settle",
    async (_, fail, text) => {
      const bridge = loadBridge();
      const big = bridge.track("big", bridge.transport.invoke("search_pages", '{"query":"z"}'));
      const small = bridge.track("small", bridge.transport.invoke("get_app_version", ""));
      const [bigCall, smallCall] = bridge.calls();
      bigCall.resolve(inParts(3, 3));
      smallCall.resolve('"0.1.0"');
      await flush();
      // The part after the failed one is in first: the failure is still the call's answer.
      bridge.parts()[1].resolve(partText(2));
      await flush();
      fail(bridge.parts()[0]);
      await expect(big).rejects.toThrow(text);
      await expect(small).resolves.toBe("0.1.0");
      expect(bridge.settled).toEqual(["big", "small"]);
      // Nothing of the failed reply holds up a later one.
      const later = bridge.transport.invoke("get_app_version", "");
      bridge.calls()[2].resolve('"0.1.0"');
      await expect(later).resolves.toBe("0.1.0");
    },
  );

  test("a reply in parts, then a small reply and a failure, settle in the order of the calls", async () => {
    const bridge = loadBridge();
    const big = bridge.track("big", bridge.transport.invoke("search_pages", '{"query":"z"}'));
    const small = bridge.track("small", bridge.transport.invoke("get_app_version", ""));
    const failed = bridge.track("failed", bridge.transport.invoke("no_such_command", ""));
    const [bigCall, smallCall, failedCall] = bridge.calls();
    bigCall.resolve(inParts(5, 2));
    smallCall.resolve('"0.1.0"');
    failedCall.reject("Command no_such_command not found");
    await flush();
    expect(bridge.settled).toEqual([]);
    bridge.parts()[0].resolve(partText(1));
    await expect(big).resolves.toEqual(ids(2));
    await expect(small).resolves.toBe("0.1.0");
    await expect(failed).rejects.toThrow("Command no_such_command not found");
    expect(bridge.settled).toEqual(["big", "small", "failed"]);
  });

  test("the shell's fence keys are kept from the page and reported by key code; the user's keys are not", () => {
    const bridge = loadBridge();
    for (const keyCode of [124, 135]) {
      expect(bridge.keydown(keyCode, "Unidentified")).toMatchObject({
        defaultPrevented: true,
        stopped: true,
      });
    }
    expect(bridge.posted.map((p) => p.message)).toEqual([
      { secret: SECRET, fence: 124 },
      { secret: SECRET, fence: 135 },
    ]);
    // Real F13 and F24 keys have key codes of their own; letters, keys that an input method
    // takes (229) and other keys without a code pass untouched.
    for (const [keyCode, code] of [
      [124, "F13"],
      [135, "F24"],
      [65, "KeyA"],
      [229, "Unidentified"],
      [123, "Unidentified"],
    ] as const) {
      expect(bridge.keydown(keyCode, code)).toMatchObject({
        defaultPrevented: false,
        stopped: false,
      });
    }
    expect(bridge.posted).toHaveLength(2);
  });

  test("every key event the page meets is counted for the shell, fences too", () => {
    const bridge = loadBridge();
    expect(bridge.win.__QUILLMARSH_KEYS_SEEN__).toBe(0);
    bridge.key("keydown", 65, "KeyA");
    bridge.key("keyup", 65, "KeyA");
    bridge.keydown(135, "Unidentified");
    expect(bridge.win.__QUILLMARSH_KEYS_SEEN__).toBe(3);
  });

  test("the question before closing is answered only to the secret, by the first answer set", async () => {
    const bridge = loadBridge();
    const ask = bridge.win.__QUILLMARSH_ASK_CLOSE__!;
    await expect(ask(SECRET)).resolves.toEqual([]);
    bridge.transport.onCloseAsked!(async () => ["Trip notes"]);
    bridge.transport.onCloseAsked!(async () => ["not this one"]);
    await expect(ask("not the secret")).rejects.toThrow(FOREIGN);
    await expect(ask(SECRET)).resolves.toEqual(["Trip notes"]);
    expect(bridge.posted).toEqual([]);
  });

  test("the question hands the page how long it may take, when that is a number", async () => {
    const bridge = loadBridge();
    const ask = bridge.win.__QUILLMARSH_ASK_CLOSE__!;
    const given: unknown[] = [];
    bridge.transport.onCloseAsked!(async (waitMs) => {
      given.push(waitMs);
      return { unsaved: [], saving: [] };
    });
    await expect(ask(SECRET, 1200)).resolves.toEqual({ unsaved: [], saving: [] });
    await ask(SECRET, "1200");
    await ask(SECRET);
    expect(given).toEqual([1200, undefined, undefined]);
  });
});
