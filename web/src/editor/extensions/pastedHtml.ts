// Pasted and dropped HTML, before the editor reads it. A form's fields are also properties of
// the form: a field named "nodeName" hides the form's own node name, and reading it made the
// whole paste fail. The editor has no use for forms, so they give way to their contents here;
// HTML without a form passes unchanged.
import { Extension } from "@tiptap/core";

/**
 * `html` with every form replaced by its contents. The HTML is read in an inert template,
 * where nothing loads or runs, and changed only through ranges, which never read the forms'
 * own properties that a field could hide.
 */
export function withoutForms(html: string): string {
  const template = document.createElement("template");
  template.innerHTML = html;
  const content = template.content;
  const forms = content.querySelectorAll("form");
  if (forms.length === 0) return html;
  const range = content.ownerDocument.createRange();
  // Outer forms come first; an inner one moves out with their contents and follows later.
  for (const form of forms) {
    range.selectNodeContents(form);
    const inside = range.extractContents();
    range.selectNode(form);
    range.deleteContents();
    range.insertNode(inside);
  }
  return template.innerHTML;
}

export const PastedHtml = Extension.create({
  name: "pastedHtml",

  transformPastedHTML(html) {
    return withoutForms(html);
  },
});
