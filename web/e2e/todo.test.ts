// The to-do view in a real browser against the real commands and note store: entering
// to-dos with tags and due dates, completing, filtering, editing titles, tags and dates,
// clearing completed ones, and after a reload the list as the database gives it back
// (cleaned tags, positions in creation order).
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Locator } from "playwright-core";
import type { Todo } from "../src/store/types";
import { dateFromToday, openApp, type AppSession } from "./harness";

let app: AppSession;

const titles = () => app.page.locator(".todo-item-title").allTextContents();
const row = (title: string): Locator =>
  app.page
    .locator(".todo-item")
    .filter({ has: app.page.locator(".todo-item-title").getByText(title, { exact: true }) });
const rowTags = (title: string) => row(title).locator(".todo-item-tag").allTextContents();
const filterButton = (name: RegExp) => app.page.locator(".todo-filter-btn", { hasText: name });
const tagFilterButton = (name: string) =>
  app.page.locator(".todo-tag-filter-btn").getByText(name, { exact: true });
const stored = async () =>
  (await app.call<Todo[]>("get_todos")).map(({ title, completed, position, due_date, tags }) => ({
    title,
    completed,
    position,
    due_date,
    tags,
  }));

/** Sets a hidden date field the way a picker does: the field itself is never visible. */
async function pickDate(field: Locator, value: string) {
  await field.fill(value, { force: true });
}

/** Row controls appear on hover; hover first as a user would. */
async function clickInRow(title: string, selector: string) {
  await row(title).hover();
  await row(title).locator(selector).click();
}

async function enter(title: string, chips: string[] = [], dueDate?: string) {
  const { page } = app;
  for (const chip of chips) {
    await page.locator(".todo-tag-input").fill(chip);
    await page.locator(".todo-tag-input").press("Enter");
  }
  if (dueDate) await pickDate(page.locator("#new-todo-date"), dueDate);
  await page.locator(".todo-new-input").fill(title);
  await page.locator(".todo-new-input").press("Enter");
  await expect.poll(() => page.locator(".todo-new-input").inputValue()).toBe("");
}

beforeAll(async () => {
  app = await openApp();
  // The shell opens the view it was last left in.
  await app.call("set_setting", { key: "last_view", value: "todo" });
  await app.reload();
  await app.page.locator(".todo-container").waitFor();
});

afterAll(async () => {
  await app?.close();
});

describe("to-do list", () => {
  test("entry, completion, filters, edits and clearing, all kept across a reload", async () => {
    const { page } = app;
    const tomorrow = await dateFromToday(app.page, 1);
    const yesterday = await dateFromToday(app.page, -1);
    await expect.poll(() => page.locator(".todo-empty").textContent()).toBe("No active todos.");
    await expect
      .poll(() => page.locator("#new-todo-date").getAttribute("min"))
      .toBe(await dateFromToday(app.page, 0));

    await enter("Buy milk #home #errands #home", [], tomorrow);
    await enter("Write report #urgent", [" work ", "red,blue"]);
    await enter("Call#work");
    await page.locator(".todo-new-input").fill("#later");
    expect(await page.locator(".todo-add-btn").isEnabled()).toBe(true);
    await page.locator(".todo-add-btn").click();

    // Newest first; "#later" alone created nothing and stays in the field.
    expect(await titles()).toEqual(["Call", "Write report", "Buy milk"]);
    expect(await page.locator(".todo-new-input").inputValue()).toBe("#later");
    await page.locator(".todo-new-input").fill("");
    expect(await rowTags("Buy milk")).toEqual(["home", "errands"]);
    expect(await rowTags("Write report")).toEqual(["work", "red,blue", "urgent"]);
    expect(await row("Buy milk").locator(".todo-due-date-text").textContent()).toBe("Tomorrow");
    expect(await row("Buy milk").locator(".todo-due-date-btn").getAttribute("title")).toBe(
      `Due: ${tomorrow}`,
    );

    // Completing moves a to-do out of "Active" at once.
    await clickInRow("Call", ".todo-checkbox");
    expect(await titles()).toEqual(["Write report", "Buy milk"]);
    expect(await page.locator(".todo-stats").textContent()).toBe("2 active·1 done");
    expect(await filterButton(/^Completed/).textContent()).toBe("Completed (1)");

    // Tag filter from the bar and from a row's tag; it only offers tags of the shown state.
    expect(await page.locator(".todo-tag-filter-btn").allTextContents()).toEqual([
      "All",
      "errands",
      "home",
      "red,blue",
      "urgent",
      "work",
    ]);
    await tagFilterButton("work").click();
    expect(await titles()).toEqual(["Write report"]);
    await row("Write report").locator(".todo-item-tag", { hasText: "work" }).click();
    expect(await titles()).toEqual(["Write report", "Buy milk"]);

    // Title edit; the title of an existing to-do is not parsed for tags.
    await row("Write report").locator(".todo-item-title").dblclick();
    await page.locator(".todo-edit-input").fill("  Write the report #draft ");
    await page.locator(".todo-edit-input").press("Enter");
    expect(await titles()).toEqual(["Write the report #draft", "Buy milk"]);

    // Tags: add one, refuse a duplicate, remove one.
    await clickInRow("Buy milk", ".todo-item-tag-add");
    await page.locator(".todo-item-tag-input").fill(" shop ");
    await page.locator(".todo-item-tag-input").press("Enter");
    await clickInRow("Buy milk", ".todo-item-tag-add");
    await page.locator(".todo-item-tag-input").fill("home");
    await page.locator(".todo-item-tag-input").press("Enter");
    await row("Buy milk").locator(".todo-item-tag", { hasText: "errands" }).hover();
    await row("Buy milk")
      .locator(".todo-item-tag", { hasText: "errands" })
      .locator(".todo-item-tag-remove")
      .click();
    expect(await rowTags("Buy milk")).toEqual(["home", "shop"]);

    // Due dates: an overdue date on one, the date removed from the other.
    await pickDate(row("Write the report #draft").locator(".todo-date-input-hidden"), yesterday);
    const report = row("Write the report #draft");
    await expect.poll(() => report.locator(".todo-due-date-text").textContent()).toBe("Yesterday");
    expect(await report.getAttribute("class")).toContain("is-overdue");
    expect(await report.locator(".todo-due-date-btn").getAttribute("class")).toContain(
      "is-overdue",
    );
    await clickInRow("Buy milk", ".todo-clear-date-btn");
    expect(await row("Buy milk").locator(".todo-due-date-btn").getAttribute("title")).toBe(
      "Set due date",
    );
    expect(await row("Buy milk").locator(".todo-clear-date-btn").count()).toBe(0);

    // "Today" holds the overdue to-do only.
    await filterButton(/^Today/).click();
    expect(await filterButton(/^Today/).textContent()).toBe("Today (1)");
    expect(await titles()).toEqual(["Write the report #draft"]);

    // One more done, then clear both completed ones.
    await filterButton(/^All/).click();
    await enter("Throwaway");
    expect(await titles()).toEqual(["Throwaway", "Call", "Write the report #draft", "Buy milk"]);
    await clickInRow("Throwaway", ".todo-checkbox");
    await filterButton(/^Completed/).click();
    expect(await titles()).toEqual(["Throwaway", "Call"]);
    await page.locator(".todo-clear-btn").click();
    await expect.poll(() => page.locator(".todo-empty").textContent()).toBe("No completed todos.");
    expect(await page.locator(".todo-clear-btn").count()).toBe(0);
    expect(app.consoleErrors.filter((line) => /todo/i.test(line))).toEqual([]);

    // Back from the database: the comma tag comes back as two tags, positions in creation order.
    const expected = [
      { title: "Buy milk", completed: false, position: 0, due_date: null, tags: ["home", "shop"] },
      {
        title: "Write the report #draft",
        completed: false,
        position: 1,
        due_date: yesterday,
        tags: ["work", "red", "blue", "urgent"],
      },
    ];
    await expect.poll(stored).toEqual(expected);
    await app.reload();
    await page.locator(".todo-container").waitFor();
    await expect.poll(titles).toEqual(["Write the report #draft", "Buy milk"]);
    expect(await rowTags("Write the report #draft")).toEqual(["work", "red", "blue", "urgent"]);
    expect(await rowTags("Buy milk")).toEqual(["home", "shop"]);
    expect(await page.locator(".todo-stats").textContent()).toBe("2 active·0 done");
    await app.screenshot("todo-list");
  });

  test("tags stored from outside the page come back cleaned", async () => {
    const { page } = app;
    await app.call("create_todo", {
      title: "Seeded",
      tags: ["  spaced  ", "", "   ", "Home", "Home"],
    });
    // The list is loaded each time the view is shown.
    await app.reload();
    await page.locator(".todo-container").waitFor();
    await expect.poll(titles).toEqual(["Seeded", "Write the report #draft", "Buy milk"]);
    expect(await rowTags("Seeded")).toEqual(["spaced", "Home", "Home"]);
    expect((await stored()).find((t) => t.title === "Seeded")?.position).toBe(2);
  });

  test("the date buttons open their own hidden date fields", async () => {
    const { page } = app;
    // Record which field is asked for its picker instead of opening the browser's pop-up.
    await page.evaluate(() => {
      const opened: string[] = [];
      (window as unknown as { opened: string[] }).opened = opened;
      HTMLInputElement.prototype.showPicker = function showPicker(this: HTMLInputElement) {
        opened.push(this.id);
      };
    });
    const seeded = (await app.call<Todo[]>("get_todos")).find((t) => t.title === "Seeded")!;
    await page.locator(".todo-date-btn").click();
    await row("Seeded").hover();
    await row("Seeded").locator(".todo-due-date-btn").click();
    expect(await page.evaluate(() => (window as unknown as { opened: string[] }).opened)).toEqual([
      "new-todo-date",
      `todo-date-${seeded.id}`,
    ]);
    expect(await page.locator(`#todo-date-${seeded.id}`).getAttribute("min")).toBeNull();
  });
});
