import { expect, test } from "vitest";
import { renameSave } from "./rename";
import { page, workspace } from "../../../tests/treeRecords";

const workspaces = [workspace("w", 0, "Work")];
const pages = [page("p", 3, { title: "Notes", workspace: "w" }), page("u", 0, { title: "" })];
const W = { id: "w", type: "workspace" as const, name: "Work" };
const P = { id: "p", type: "page" as const, name: "Notes" };
const U = { id: "u", type: "page" as const, name: "" };

test.each([
  ["blank text", P, "   ", null],
  ["empty text", U, "", null],
  ["the unchanged name", P, "Notes", null],
  ["the unchanged name with blanks around it", W, "  Work \t", null],
  ["a record no longer listed", { ...P, id: "gone" }, "New", null],
  [
    "a new page title, trimmed",
    P,
    "  Plans ",
    { kind: "page", page: { ...pages[0], title: "Plans" } },
  ],
  [
    "a first title for an untitled page",
    U,
    "Draft",
    { kind: "page", page: { ...pages[1], title: "Draft" } },
  ],
  [
    "a new workspace name, trimmed",
    W,
    " Home ",
    { kind: "workspace", workspace: { ...workspaces[0], name: "Home" } },
  ],
])("%s", (_name, node, text, expected) => {
  expect(renameSave(node, text, workspaces, pages)).toEqual(expected);
});
