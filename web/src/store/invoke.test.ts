// The page's command client against a fake command bridge: the JSON text it sends, and what its
// promise gives back, and that the command table (commandTable.ts) types every call.
import { beforeEach, describe, expect, test } from "vitest";
import { invoke, type Page } from ".";
import { argsJson, invokeJson } from "./invoke";
import { installFakeTransport } from "../../tests/fakeTransport";

let transport: ReturnType<typeof installFakeTransport>;

beforeEach(() => {
  transport = installFakeTransport();
});

describe("invoke", () => {
  test("sends arguments as JSON: undefined keys vanish, null stays, none gives {}", async () => {
    // @ts-expect-error: "a" names no command; the JSON text is the same for every one
    await invoke("a", { x: undefined, y: null, z: 1 });
    // @ts-expect-error: nor does "b"
    await invoke("b");
    expect(transport.calls.map((c) => [c.command, c.argsJson])).toEqual([
      ["a", '{"y":null,"z":1}'],
      ["b", "{}"],
    ]);
  });

  test("resolves with the result and rejects with the error text itself", async () => {
    transport.on("ok", { id: "1" });
    transport.fail("bad", "FOREIGN KEY constraint failed");
    // @ts-expect-error: "ok" names no command
    await expect(invoke("ok")).resolves.toEqual({ id: "1" });
    // @ts-expect-error: nor does "bad"
    await expect(invoke("bad")).rejects.toBe("FOREIGN KEY constraint failed");
  });

  test("rejects plainly when no transport is installed", async () => {
    delete window.__QUILLMARSH_TRANSPORT__;
    await expect(invoke("get_todos")).rejects.toMatch(/transport/);
  });

  test("the command table types each call's name, keys, values and result", async () => {
    transport.on("get_pages", []);
    const pages: Page[] = await invoke("get_pages", { workspaceId: undefined });
    // Each of these fails the type check; sent anyway, they go out as written, unchecked.
    // @ts-expect-error: no such command
    await invoke("get_everything");
    // @ts-expect-error: a key the command does not read
    await invoke("delete_page", { id: "p1", force: true });
    // @ts-expect-error: a value of the wrong type
    await invoke("update_todo", { id: "t1", title: "x", completed: "yes", position: 0 });
    // @ts-expect-error: a required key left out
    await invoke("delete_todo", {});
    // @ts-expect-error: the arguments of a command that has a required one left out
    await invoke("get_page");
    // @ts-expect-error: a command without arguments takes none
    await invoke("get_todos", { all: true });
    // @ts-expect-error: a list of pages is no page
    const one: Page = await invoke("get_pages");
    // @ts-expect-error: JSON text written for another command
    await invokeJson("update_page", () => argsJson("delete_page", { id: "p1" }));
    // @ts-expect-error: JSON text not written for a command at all
    await invokeJson("update_page", () => "{}");
    expect([pages, one]).toEqual([[], []]);
    expect(transport.calls.map((c) => [c.command, c.argsJson])).toEqual([
      ["get_pages", "{}"],
      ["get_everything", "{}"],
      ["delete_page", '{"id":"p1","force":true}'],
      ["update_todo", '{"id":"t1","title":"x","completed":"yes","position":0}'],
      ["delete_todo", "{}"],
      ["get_page", "{}"],
      ["get_todos", '{"all":true}'],
      ["get_pages", "{}"],
      ["update_page", '{"id":"p1"}'],
      ["update_page", "{}"],
    ]);
  });
});
