// The value lists behind the toolbar's four dropdowns. The slash-command menu offers the same
// five date forms, so `dateFormats` is the one place that says how an inserted date reads.

export interface FontFamilyEntry {
  label: string;
  /** A CSS font-family text; empty for the entry that removes the font. */
  value: string;
}

export const fontFamilies: readonly FontFamilyEntry[] = [
  { label: "Default", value: "" },
  { label: "Arial", value: "Arial" },
  { label: "Georgia", value: "Georgia" },
  { label: "Times New Roman", value: "Times New Roman" },
  { label: "Courier New", value: "Courier New" },
  { label: "Verdana", value: "Verdana" },
];

/** Text colours. Black is a colour like the others: there is no entry that removes a colour. */
export const textColors: readonly string[] = [
  "#000000",
  "#434343",
  "#666666",
  "#999999",
  "#b7b7b7",
  "#cccccc",
  "#d9453f",
  "#e6804d",
  "#f1c232",
  "#6aa84f",
  "#45818e",
  "#3d85c6",
  "#674ea7",
  "#a64d79",
];

/** The highlight entry that stands for "no highlight": choosing it removes the mark. */
export const NO_HIGHLIGHT = "transparent";

export const highlightColors: readonly string[] = [
  NO_HIGHLIGHT,
  "#fce5cd",
  "#fff2cc",
  "#d9ead3",
  "#d0e0e3",
  "#cfe2f3",
  "#d9d2e9",
  "#ead1dc",
  "#f4cccc",
  "#ffd966",
  "#b6d7a8",
  "#a2c4c9",
];

export interface DateFormat {
  /** Today's date in this form, computed afresh at every read. */
  readonly label: string;
  format(date: Date): string;
}

function dateFormat(format: (date: Date) => string): DateFormat {
  return {
    format,
    get label() {
      return format(new Date());
    },
  };
}

/**
 * The five date forms. The first four follow the web view's date formatting in its local time
 * zone; the fifth is the UTC calendar date, so for a few hours around local midnight it names
 * the day before or after the others.
 */
export const dateFormats: readonly DateFormat[] = [
  dateFormat((date) =>
    date.toLocaleDateString("en-US", { month: "long", day: "numeric", year: "numeric" }),
  ),
  dateFormat((date) =>
    date.toLocaleDateString("en-GB", { day: "numeric", month: "long", year: "numeric" }),
  ),
  dateFormat((date) =>
    date.toLocaleDateString("en-US", { month: "2-digit", day: "2-digit", year: "numeric" }),
  ),
  dateFormat((date) => date.toLocaleDateString("en-GB")),
  dateFormat((date) => date.toISOString().split("T")[0] ?? ""),
];
