// New York changes to summer time on 2026-03-08 (a 23-hour day) and back on 2026-11-01
// (a 25-hour day); the zone must be set before any date is made.
process.env.TZ = "America/New_York";

import { describe, expect, test, vi } from "vitest";
import { dueLabel, isOverdue, localDateText } from "./dueDates";

const at = (text: string) => new Date(text);

describe("localDateText", () => {
  test("is the local calendar date, zero-padded", () => {
    // 03:30 UTC on the 2nd is still the evening of the 1st in New York.
    expect(localDateText(at("2026-02-02T03:30:00Z"))).toBe("2026-02-01");
    expect(localDateText(new Date(2026, 0, 5, 12))).toBe("2026-01-05");
  });
});

describe("isOverdue", () => {
  test.each([
    [null, "2026-03-10T12:00:00", false],
    ["", "2026-03-10T12:00:00", false],
    ["not a date", "2026-03-10T12:00:00", false],
    ["2026-03-10", "2026-03-10T23:59:58", false],
    ["2026-03-10", "2026-03-10T23:59:59", false],
    ["2026-03-10", "2026-03-10T23:59:59.500", true],
    ["2026-03-09", "2026-03-10T00:00:00", true],
    ["2026-03-11", "2026-03-10T12:00:00", false],
  ])("due %j at local %s: %s", (due, now, expected) => {
    expect(isOverdue(due, at(now))).toBe(expected);
  });
});

describe("dueLabel", () => {
  test.each([
    ["2026-03-10", "2026-03-10T00:00:00", "Today"],
    ["2026-03-10", "2026-03-10T23:59:59.900", "Today"],
    ["2026-03-11", "2026-03-10T09:00:00", "Tomorrow"],
    ["2026-03-09", "2026-03-10T09:00:00", "Yesterday"],
    ["2026-03-12", "2026-03-10T09:00:00", "2d left"],
    ["2026-03-17", "2026-03-10T09:00:00", "7d left"],
    ["2026-03-18", "2026-03-10T09:00:00", "Mar 18"],
    ["2026-03-08", "2026-03-10T09:00:00", "2d overdue"],
    ["2025-03-10", "2026-03-10T09:00:00", "365d overdue"],
    // Across the spring change: Mar 7 to Mar 9 holds a 23-hour day.
    ["2026-03-09", "2026-03-07T23:30:00", "2d left"],
    ["2026-03-08", "2026-03-07T23:30:00", "Tomorrow"],
    ["2026-03-07", "2026-03-09T00:10:00", "2d overdue"],
    // Across the autumn change: Oct 31 to Nov 2 holds a 25-hour day.
    ["2026-11-02", "2026-10-31T00:00:00", "2d left"],
    ["2026-10-31", "2026-11-02T22:00:00", "2d overdue"],
    ["2026-11-08", "2026-11-01T01:30:00", "7d left"],
    ["2026-11-09", "2026-11-01T01:30:00", "Nov 9"],
    ["garbage", "2026-03-10T09:00:00", "garbage"],
  ])("due %j at local %s reads %j", (due, now, expected) => {
    expect(dueLabel(due, at(now))).toBe(expected);
  });

  test("defaults to the clock", () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(at("2026-03-07T23:59:00"));
      expect(dueLabel("2026-03-08")).toBe("Tomorrow");
      expect(isOverdue("2026-03-07")).toBe(false);
      vi.setSystemTime(at("2026-03-08T00:00:01"));
      expect(dueLabel("2026-03-08")).toBe("Today");
      expect(isOverdue("2026-03-07")).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
