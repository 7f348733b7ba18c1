import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { dateFormats } from "./menus";

describe("dateFormats", () => {
  const savedZone = process.env.TZ;
  // UTC+2 all year round (the sign of the Etc zones is inverted).
  beforeAll(() => {
    process.env.TZ = "Etc/GMT-2";
  });
  afterAll(() => {
    if (savedZone === undefined) delete process.env.TZ;
    else process.env.TZ = savedZone;
  });
  afterEach(() => vi.useRealTimers());

  test.each([
    [
      "midday on 31 January 2025",
      "2025-01-31T10:00:00Z",
      ["January 31, 2025", "31 January 2025", "01/31/2025", "31/01/2025", "2025-01-31"],
    ],
    [
      // 01:00 local on 1 February is still 31 January in UTC.
      "just after local midnight",
      "2025-01-31T23:00:00Z",
      ["February 1, 2025", "1 February 2025", "02/01/2025", "01/02/2025", "2025-01-31"],
    ],
  ])("%s", (_name, instant, expected) => {
    const date = new Date(instant);
    expect(dateFormats.map((form) => form.format(date))).toEqual(expected);
  });

  test("labels show the date of the moment they are read", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2025-01-31T10:00:00Z"));
    expect(dateFormats[0]?.label).toBe("January 31, 2025");
    vi.setSystemTime(new Date("2025-03-05T10:00:00Z"));
    expect(dateFormats[0]?.label).toBe("March 5, 2025");
    expect(dateFormats[4]?.label).toBe("2025-03-05");
  });
});
