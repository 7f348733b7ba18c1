// Reading styles in the page, for the style comparison (compare-styles.ts). These functions run
// in the page and are serialised as source, so each one is self-contained.

export interface Reading {
  /** One line per element and pseudo-element, in document order: its key, then its values. */
  entries: string[];
}

export interface ReadRequest {
  /** All elements, or the neighbourhood of the `hoverIndex`-th hover target. */
  scope: "all" | "around";
  hoverSelectors: string[];
  hoverIndex: number;
  properties: string[];
}

export function readStyles(request: ReadRequest): Reading {
  for (const animation of document.getAnimations()) animation.finish();
  const pathOf = (element: Element): string => {
    const parts: string[] = [];
    for (let node: Element | null = element; node; node = node.parentElement) {
      const parent: Element | null = node.parentElement;
      const index = parent ? [...parent.children].indexOf(node) : 0;
      const classes = typeof node.className === "string" ? node.className.trim() : "";
      parts.push(
        `${node.tagName.toLowerCase()}${classes ? "." + classes.split(/\s+/).join(".") : ""}[${index}]`,
      );
    }
    return parts.reverse().join(">");
  };
  let elements: Element[];
  if (request.scope === "all") {
    elements = [...document.querySelectorAll("*")];
  } else {
    const target = [...document.querySelectorAll(request.hoverSelectors.join(","))][
      request.hoverIndex
    ];
    if (!target) return { entries: [] };
    const ancestors: Element[] = [];
    for (let node = target.parentElement?.parentElement ?? null; node; node = node.parentElement) {
      ancestors.push(node);
    }
    const around = target.parentElement ?? target;
    elements = [...ancestors.reverse(), around, ...around.querySelectorAll("*")];
  }
  const entries: string[] = [];
  for (const element of elements) {
    const key = pathOf(element);
    const style = getComputedStyle(element);
    const pseudos = [""];
    if (getComputedStyle(element, "::before").content !== "none") pseudos.push("::before");
    if (getComputedStyle(element, "::after").content !== "none") pseudos.push("::after");
    if (element.matches("input, textarea")) pseudos.push("::placeholder");
    if (style.display === "list-item") pseudos.push("::marker");
    for (const pseudo of pseudos) {
      const computed = pseudo ? getComputedStyle(element, pseudo) : style;
      const values = request.properties.map((name) => computed.getPropertyValue(name));
      entries.push(`${key}${pseudo}\u0001${values.join("\u0001")}`);
    }
  }
  return { entries };
}

/** Every property name a computed style lists, and the custom properties the sheets define. */
export function propertyNames(): string[] {
  const names = new Set<string>(Array.from(getComputedStyle(document.documentElement)));
  const visit = (rules: CSSRuleList) => {
    for (const rule of rules) {
      if ("style" in rule) {
        for (const name of Array.from((rule as CSSStyleRule).style)) {
          if (name.startsWith("--")) names.add(name);
        }
      }
      if ("cssRules" in rule) visit((rule as CSSGroupingRule).cssRules);
    }
  };
  for (const sheet of document.styleSheets) visit(sheet.cssRules);
  return [...names].sort();
}

/**
 * The selectors of the elements that hover rules apply to: for each selector that holds
 * ":hover" on an element (not on a scroll bar part), the selector up to that compound with the
 * ":hover" taken out.
 */
export function hoverTargets(): string[] {
  const found = new Set<string>();
  const visit = (rules: CSSRuleList) => {
    for (const rule of rules) {
      if (rule instanceof CSSStyleRule) {
        for (const selector of rule.selectorText.split(",")) {
          const compounds = selector.trim().split(/\s+(?:[>+~]\s+)?/);
          const at = compounds.findIndex((part) => part.includes(":hover"));
          if (at < 0 || compounds[at]!.includes("::")) continue;
          const prefix = [...compounds.slice(0, at), compounds[at]!.replace(/:hover/g, "")]
            .map((part) => part || "*")
            .join(" ");
          found.add(prefix);
        }
      }
      if ("cssRules" in rule) visit((rule as CSSGroupingRule).cssRules);
    }
  };
  for (const sheet of document.styleSheets) visit(sheet.cssRules);
  return [...found].sort();
}
