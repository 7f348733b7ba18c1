// Pasted and dropped HTML, before the editor reads it. Some elements lend their names to DOM
// properties: a form's fields become properties of the form (a field named "nodeName" hides
// the form's node name), and a named `img`, `embed`, `iframe` or `object` becomes a property of
// the document it stands in. The editor reads the clipboard's HTML in a document of its own
// through those very properties, so such names made the whole paste fail. They are taken away
// here; every other HTML passes unchanged.
import { Extension } from "@tiptap/core";

// Elements that name a property of their document; a form names its own properties after its
// fields, so forms themselves go (their contents stay).
const NAMED = "embed[name], iframe[name], img[name], object[name], object[id]";

/**
 * `html` without forms (their contents kept in their place) and without the names above. The
 * HTML is read in an inert template, where nothing loads or runs, and changed only through
 * calls that do not read the elements' own properties, which a form's fields could shadow.
 */
export function withoutNamedProperties(html: string): string {
  const template = document.createElement("template");
  template.innerHTML = html;
  const content = template.content;
  const forms = content.querySelectorAll("form");
  const named = content.querySelectorAll(NAMED);
  if (forms.length === 0 && named.length === 0) return html;
  const range = content.ownerDocument.createRange();
  for (const form of forms) {
    range.selectNodeContents(form);
    const inside = range.extractContents();
    range.selectNode(form);
    range.deleteContents();
    range.insertNode(inside);
  }
  for (const element of named) {
    element.removeAttribute("name");
    element.removeAttribute("id");
  }
  return template.innerHTML;
}

export const PastedHtml = Extension.create({
  name: "pastedHtml",

  transformPastedHTML(html) {
    return withoutNamedProperties(html);
  },
});
