// Links: the mark "link" and the address check that guards every "href".
//
// The editor carries two link entries, as the starter kit's own member and the page's own
// configuration: the page's entry (listed later) defines the mark's attributes and defaults
// (class "editor-link" beside the target and rel defaults), links typed addresses and does not
// open links; the starter kit's entry, at its defaults but for autolink, opens a link on a
// primary-button click through `window.open(href, target)`. Both are built from one base that
// stores exactly the four attributes href, target, rel and class, so the stored document never
// grows a "title".
import type { Attributes } from "@tiptap/core";
import { Link, isAllowedUri } from "@tiptap/extension-link";

const StoredLink = Link.extend({
  addAttributes() {
    const { title: _title, ...stored } = (this.parent?.() ?? {}) as Attributes;
    return stored;
  },
});

/**
 * The starter kit's link member at its defaults (link on paste, open on click), but for
 * autolink: the page's entry links typed addresses, and a second autolink would look through
 * every keystroke again only to find each address linked already. (The mark itself, inclusive
 * as autolink makes it, is the page's entry's.)
 */
export const KitLink = StoredLink.configure({ autolink: false });

/**
 * The page's link entry: it defines the stored attributes and links typed addresses; clicking
 * is left to `KitLink`.
 */
export const PageLink = StoredLink.configure({
  openOnClick: false,
  HTMLAttributes: { class: "editor-link" },
});

/**
 * The address check applied wherever text becomes an "href" (the link extension's default
 * check, with no extra schemes). A failing address never becomes a live link.
 */
export function passesLinkCheck(address: string): boolean {
  return Boolean(isAllowedUri(address));
}
