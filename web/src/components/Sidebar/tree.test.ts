import { describe, expect, test } from "vitest";
import type { Page } from "../../store";
import { page, workspace } from "../../../tests/treeRecords";
import { buildTree, getDropPosition, isBelowPage, type TreeNode } from "./tree";

/** The tree as text: "id[child,child]" per node, top-level nodes separated by blanks. */
function outline(nodes: TreeNode[]): string {
  return nodes
    .map((n) => (n.children.length ? `${n.id}[${outline(n.children).replaceAll(" ", ",")}]` : n.id))
    .join(" ");
}

describe("buildTree", () => {
  test.each([
    { name: "nothing", workspaces: [], pages: [], tree: "" },
    {
      name: "workspaces by position, ties in list order, empty ones shown",
      workspaces: [workspace("w2", 1), workspace("w1", 0), workspace("w3", 1)],
      pages: [],
      tree: "w1 w2 w3",
    },
    {
      name: "a workspace's root pages by position; a page with a parent only under its parent",
      workspaces: [workspace("w", 0)],
      pages: [
        page("b", 2, { workspace: "w" }),
        page("a", 1, { workspace: "w" }),
        page("c", 1, { workspace: "w" }),
        page("a1", 0, { workspace: "w", parent: "a" }),
      ],
      tree: "w[a[a1],c,b]",
    },
    {
      name: "root pages after the workspaces; sub-pages whatever their own workspace",
      workspaces: [workspace("w", 0), workspace("v", 1)],
      pages: [
        page("r2", 0),
        page("r1", -1),
        page("s", 5, { parent: "r1", workspace: "v" }),
        page("t", 0, { parent: "s" }),
      ],
      tree: "w v r1[s[t]] r2",
    },
    {
      name: "null, missing and empty links all count as absent",
      workspaces: [],
      pages: [
        page("a", 0, { workspace: "", parent: "" }),
        { ...page("b", 1), workspace_id: undefined, parent_page_id: undefined } as unknown as Page,
        page("c", 2, { parent: "" }),
      ],
      tree: "a b c",
    },
    {
      name: "pages whose workspace or parent is not listed are not shown, nor what is below them",
      workspaces: [workspace("w", 0)],
      pages: [
        page("gone-ws", 0, { workspace: "deleted" }),
        page("under-gone-ws", 0, { parent: "gone-ws" }),
        page("orphan", 0, { parent: "deleted-page" }),
        page("under-orphan", 0, { parent: "orphan" }),
        page("kept", 1),
      ],
      tree: "w kept",
    },
    {
      name: "stored cycles of parent links are left out and do not hang the walk",
      workspaces: [],
      pages: [
        page("x", 0, { parent: "y" }),
        page("y", 0, { parent: "x" }),
        page("self", 0, { parent: "self" }),
      ],
      tree: "",
    },
  ])("$name", ({ workspaces, pages, tree }) => {
    expect(outline(buildTree(workspaces, pages))).toBe(tree);
  });

  test("nodes carry the record's name, type, position and, for pages, the stored links", () => {
    const [ws, root] = buildTree(
      [workspace("w", 3, "Work")],
      [
        page("p", 7, { workspace: "w", title: "" }),
        page("q", 2, { title: "Q" }),
        page("s", 0, { parent: "q", workspace: "w" }),
      ],
    );
    expect(ws).toEqual({
      id: "w",
      name: "Work",
      type: "workspace",
      position: 3,
      children: [
        {
          id: "p",
          name: "",
          type: "page",
          position: 7,
          children: [],
          workspaceId: "w",
          parentPageId: null,
        },
      ],
    });
    expect(root.children[0]).toMatchObject({ id: "s", workspaceId: "w", parentPageId: "q" });
  });
});

describe("getDropPosition", () => {
  const pageNode = { type: "page" } as const;
  const workspaceNode = { type: "workspace" } as const;

  // Rows 40 px high: the quarter marks are at 10 and 30, the middle at 20.
  test.each([
    [pageNode, pageNode, 0, "above"],
    [pageNode, pageNode, 9.9, "above"],
    [pageNode, pageNode, 10, "inside"],
    [pageNode, pageNode, 20, "inside"],
    [pageNode, pageNode, 30, "inside"],
    [pageNode, pageNode, 30.1, "below"],
    [pageNode, pageNode, 40, "below"],
    [pageNode, workspaceNode, 0, "inside"],
    [pageNode, workspaceNode, 39, "inside"],
    [workspaceNode, pageNode, 20, null],
    [workspaceNode, pageNode, 0, null],
    [workspaceNode, workspaceNode, 0, "above"],
    [workspaceNode, workspaceNode, 19.9, "above"],
    [workspaceNode, workspaceNode, 20, "below"],
    [workspaceNode, workspaceNode, 40, "below"],
  ])("%o dragged over %o at y=%d gives %s", (dragged, target, y, expected) => {
    expect(getDropPosition(y, 40, target, dragged)).toBe(expected);
  });
});

describe("isBelowPage", () => {
  const pages = [
    page("a", 0),
    page("b", 0, { parent: "a" }),
    page("c", 0, { parent: "b" }),
    page("loop1", 0, { parent: "loop2" }),
    page("loop2", 0, { parent: "loop1" }),
  ];

  test.each([
    ["c", "a", true],
    ["b", "a", true],
    ["a", "a", false],
    ["a", "c", false],
    ["c", "missing", false],
    ["loop1", "a", false],
  ])("%s below %s: %s", (pageId, ancestorId, expected) => {
    expect(isBelowPage(pageId, ancestorId, pages)).toBe(expected);
  });
});
