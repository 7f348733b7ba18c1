// Placeholder until the slash-command menu is built.
import { Extension } from "@tiptap/core";

export const slashCommands = Extension.create({ name: "slashCommands" });
