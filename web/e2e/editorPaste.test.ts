// Pasting into the page editor in a real browser against the real commands and note store:
// HTML that tries to run script, hostile image addresses, and a form whose fields are named like
// DOM properties.
import { describe, expect, test } from "vitest";
import { pageSettled } from "./harness";
import {
  app,
  editorArea,
  editorText,
  openNewPage,
  settled,
  storedPage,
  useEditorApp,
} from "./editorSession";

useEditorApp();

describe("page editor", () => {
  test("pasted HTML runs no script and keeps no handler or failing address", async () => {
    const id = await openNewPage("Pasted");
    await editorArea().click();
    await app.page.evaluate(() => {
      (window as unknown as { __ran: string[] }).__ran = [];
      const html =
        `<p>before<script>window.__ran.push("script")</script>` +
        `<img src="does-not-exist.png" onerror="window.__ran.push('onerror')">` +
        `<img src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7" onload="window.__ran.push('onload')">` +
        `<a href="javascript:window.__ran.push('href')" onclick="window.__ran.push('onclick')">bad link</a>` +
        `<span onmouseover="window.__ran.push('hover')">after</span></p>` +
        `<svg><script>window.__ran.push("svg")</script></svg>` +
        `<iframe srcdoc="<script>parent.__ran.push('iframe')</script>"></iframe>`;
      const data = new DataTransfer();
      data.setData("text/html", html);
      data.setData("text/plain", "before after");
      const target = document.querySelector(".editor-content .ProseMirror")!;
      target.dispatchEvent(
        new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
      );
    });
    const stored = await settled(id);
    await app.page.getByText("after").hover();
    // A handler left on an image would have run once the image has loaded or failed.
    await app.page.waitForFunction(() => [...document.images].every((image) => image.complete));
    await pageSettled(app.page);
    expect(await app.page.evaluate(() => (window as unknown as { __ran: string[] }).__ran)).toEqual(
      [],
    );
    expect(stored).not.toMatch(/script|onerror|onload|onclick|onmouseover|javascript|iframe|svg/i);
    expect(stored).toContain("bad link");
    const html = await editorArea().innerHTML();
    expect(html).not.toMatch(/<script|onerror|onload=|onclick|onmouseover|javascript:|<iframe/i);
    expect(await app.page.locator(".editor-content a").count()).toBe(0);
    // The page's content-security policy refuses the pasted inline handlers as the browser
    // parses the clipboard's HTML, and says so; nothing else may be logged.
    const blocked =
      /^Executing inline event handler violates the following Content Security Policy/;
    expect(
      app.consoleErrors.filter((line) => !line.includes("does-not-exist") && !blocked.test(line)),
    ).toEqual([]);
  });

  test("pasted script image addresses are left out, and a form with fields named like DOM properties pastes its text", async () => {
    const id = await openNewPage("Hostile paste");
    const errorsBefore = app.consoleErrors.length;
    await editorArea().click();
    await app.page.evaluate(() => {
      const gif = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
      const html =
        `<p>one<img src="javascript:alert(1)"><img src=" JaVaScRiPt:alert(2)">` +
        `<img src="java&#x09;script:alert(3)"><embed src="javascript:alert(4)">` +
        `<svg><image href="javascript:alert(5)"></image></svg><img src="${gif}">two</p>` +
        `<form><input name="nodeName"><input name="childNodes"><p>form text</p></form>`;
      const data = new DataTransfer();
      data.setData("text/html", html);
      data.setData("text/plain", "one two form text");
      document
        .querySelector(".editor-content .ProseMirror")!
        .dispatchEvent(
          new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }),
        );
    });
    const stored = await settled(id);
    const dot = `{"type":"image","attrs":{"src":"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7","alt":null,"title":null,"width":null,"height":null}}`;
    const text = (t: string) => `{"type":"text","text":"${t}"}`;
    const paragraph = (...content: string[]) =>
      `{"type":"paragraph","attrs":{"textAlign":null},"content":[${content.join(",")}]}`;
    expect(stored).toBe(
      `{"type":"doc","content":[${[
        paragraph(text("one"), dot, text("two")),
        paragraph(text("form text")),
      ].join(",")}]}`,
    );
    await app.reload();
    await editorArea().waitFor();
    expect(await editorText()).toBe(stored);
    expect(await storedPage(id)).toMatchObject({ content: stored });
    expect(app.consoleErrors.slice(errorsBefore)).toEqual([]);
  });
});
