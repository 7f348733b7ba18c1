// The page editor's title field in a real browser against the real commands and note store:
// saved per keystroke, Enter moves into the body, and an input-method composition saves once.
import { describe, expect, test } from "vitest";
import { pageSettled } from "./harness";
import { app, keyboard, openNewPage, storedPage, useEditorApp } from "./editorSession";

useEditorApp();

describe("page editor", () => {
  test("the title saves per keystroke and Enter moves into the body", async () => {
    const id = await openNewPage("");
    const title = app.page.locator("input.editor-title");
    await title.click();
    await title.pressSequentially("Plan");
    await expect.poll(async () => (await storedPage(id)).title).toBe("Plan");
    await title.press("Enter");
    await keyboard().type("first");
    await expect
      .poll(async () => (await storedPage(id)).content)
      .toBe(
        `{"type":"doc","content":[{"type":"paragraph","attrs":{"textAlign":null},"content":[{"type":"text","text":"first"}]}]}`,
      );
    expect(await title.inputValue()).toBe("Plan");
  });

  test("an input-method composition in the title saves once, when it ends", async () => {
    const id = await openNewPage("");
    const title = app.page.locator("input.editor-title");
    await title.click();
    await app.page.evaluate(() => {
      const titles: string[] = [];
      (window as unknown as { __titles: string[] }).__titles = titles;
      const transport = window.__QUILLMARSH_TRANSPORT__!;
      const invoke = transport.invoke.bind(transport);
      transport.invoke = (command: string, argsJson: string) => {
        if (command === "update_page")
          titles.push((JSON.parse(argsJson) as { title: string }).title);
        return invoke(command, argsJson);
      };
    });
    const cdp = await app.page.context().newCDPSession(app.page);
    await cdp.send("Input.imeSetComposition", { text: "n", selectionStart: 1, selectionEnd: 1 });
    await cdp.send("Input.imeSetComposition", { text: "に", selectionStart: 1, selectionEnd: 1 });
    await cdp.send("Input.imeSetComposition", { text: "日本", selectionStart: 2, selectionEnd: 2 });
    expect(await title.inputValue()).toBe("日本");
    expect(
      await app.page.evaluate(() => (window as unknown as { __titles: string[] }).__titles),
    ).toEqual([]);
    await cdp.send("Input.insertText", { text: "日本" });
    await expect.poll(async () => (await storedPage(id)).title).toBe("日本");
    await pageSettled(app.page);
    expect(
      await app.page.evaluate(() => (window as unknown as { __titles: string[] }).__titles),
    ).toEqual(["日本"]);
  });
});
