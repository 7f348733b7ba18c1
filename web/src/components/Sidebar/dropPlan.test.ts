import { describe, expect, test } from "vitest";
import type { Page } from "../../store";
import { planDrop, type DropPlan } from "./dropPlan";
import { page, workspace } from "../../../tests/treeRecords";

const P = (id: string) => ({ id, type: "page" as const });
const W = (id: string) => ({ id, type: "workspace" as const });

/** The saved pages as "id:workspace/parent@position" (absent links as "-"). */
function savedPages(plan: DropPlan | null): string[] {
  if (plan?.kind !== "pages") throw new Error(`expected page saves, got ${JSON.stringify(plan)}`);
  return plan.pages.map(
    (p: Page) => `${p.id}:${p.workspace_id ?? "-"}/${p.parent_page_id ?? "-"}@${p.position}`,
  );
}

describe("dropping a page inside a node", () => {
  test("it gets the count of the other children as position, even when that ties", () => {
    const pages = [
      page("t", 0, { workspace: "w" }),
      page("c0", 0, { parent: "t" }),
      page("c2", 2, { parent: "t" }),
      page("c3", 3, { parent: "t" }),
      page("d", 9),
    ];
    const plan = planDrop(P("d"), P("t"), "inside", [workspace("w", 0)], pages);
    // Only the moved page is saved: it takes the target's workspace and the target as parent.
    expect(savedPages(plan)).toEqual(["d:w/t@3"]);
    expect(plan).toMatchObject({ expand: "t" });
  });

  test("a page without workspace as target takes the workspace away", () => {
    const pages = [page("t", 0), page("d", 0, { workspace: "w" })];
    expect(savedPages(planDrop(P("d"), P("t"), "inside", [workspace("w", 0)], pages))).toEqual([
      "d:-/t@0",
    ]);
  });

  test("a sub-page made without workspace gets its parent's workspace when dropped inside it", () => {
    const pages = [page("parent", 0, { workspace: "w" }), page("sub", 0, { parent: "parent" })];
    expect(
      savedPages(planDrop(P("sub"), P("parent"), "inside", [workspace("w", 0)], pages)),
    ).toEqual(["sub:w/parent@0"]);
  });

  test("onto a workspace it becomes a root page there, after the others", () => {
    const pages = [
      page("a", 0, { workspace: "w" }),
      page("b", 1, { workspace: "w" }),
      page("a1", 0, { workspace: "w", parent: "a" }),
      page("d", 4, { parent: "x" }),
      page("x", 0),
    ];
    const plan = planDrop(P("d"), W("w"), "inside", [workspace("w", 0)], pages);
    expect(savedPages(plan)).toEqual(["d:w/-@2"]);
    expect(plan).toMatchObject({ expand: "w" });
  });

  test("onto the workspace it is already in, it does not count itself", () => {
    const pages = [page("a", 0, { workspace: "w" }), page("d", 0, { workspace: "w" })];
    expect(savedPages(planDrop(P("d"), W("w"), "inside", [workspace("w", 0)], pages))).toEqual([
      "d:w/-@1",
    ]);
  });
});

describe("dropping a page above or below a page", () => {
  const workspaces = [workspace("A", 0), workspace("B", 1)];

  test("above the first root page of another workspace: that list is renumbered from 0", () => {
    const pages = [
      page("a1", 0, { workspace: "A" }),
      page("a2", 1, { workspace: "A" }),
      page("a3", 2, { workspace: "A" }),
      page("b1", 0, { workspace: "B" }),
      page("b2", 5, { workspace: "B" }),
      page("b1-sub", 0, { workspace: "B", parent: "b1" }),
    ];
    // a1 and a3 keep their positions (the gap at 1 stays) and are not saved.
    expect(savedPages(planDrop(P("a2"), P("b1"), "above", workspaces, pages))).toEqual([
      "a2:B/-@0",
      "b1:B/-@1",
      "b2:B/-@2",
    ]);
  });

  test("below a sub-page: the siblings are all pages of that parent, in stable order", () => {
    const pages = [
      page("p", 0),
      page("s1", 1, { parent: "p" }),
      page("s2", 1, { parent: "p", workspace: "B" }),
      page("s3", 0, { parent: "p" }),
      page("d", 0, { workspace: "A" }),
    ];
    expect(savedPages(planDrop(P("d"), P("s1"), "below", workspaces, pages))).toEqual([
      "s3:-/p@0",
      "s1:-/p@1",
      "d:-/p@2",
      "s2:B/p@3",
    ]);
  });

  test("between root pages without workspace, moving within the same list", () => {
    const pages = [page("r1", 0), page("r2", 1), page("r3", 2), page("w", 0, { workspace: "A" })];
    expect(savedPages(planDrop(P("r3"), P("r1"), "below", workspaces, pages))).toEqual([
      "r1:-/-@0",
      "r3:-/-@1",
      "r2:-/-@2",
    ]);
  });
});

describe("moving a workspace", () => {
  const workspaces = [workspace("w1", 0), workspace("w2", 1), workspace("w3", 2)];

  test.each([
    ["w1", "w3", "below", ["w2", "w3", "w1"]],
    ["w3", "w1", "above", ["w3", "w1", "w2"]],
    ["w1", "w2", "below", ["w2", "w1", "w3"]],
    ["w3", "w2", "below", ["w1", "w2", "w3"]],
  ] as const)(
    "%s %s %s saves every workspace with its index",
    (dragged, target, position, order) => {
      const plan = planDrop(W(dragged), W(target), position, workspaces, []);
      expect(plan?.kind).toBe("workspaces");
      if (plan?.kind !== "workspaces") return;
      expect(plan.workspaces.map((w) => [w.id, w.position])).toEqual(order.map((id, i) => [id, i]));
    },
  );
});

describe("drops that change nothing", () => {
  const workspaces = [workspace("w", 0)];
  const pages = [
    page("a", 0, { workspace: "w" }),
    page("b", 0, { parent: "a" }),
    page("c", 0, { parent: "b" }),
  ];

  test.each([
    ["a page on its own row", P("a"), P("a"), "inside"],
    ["a page inside its child", P("a"), P("b"), "inside"],
    ["a page above its grandchild", P("a"), P("c"), "above"],
    ["a workspace on a page", W("w"), P("a"), "above"],
    ["a workspace inside a workspace", W("w"), W("w2"), "inside"],
    ["a page no longer listed", P("gone"), P("a"), "inside"],
    ["onto a page no longer listed", P("c"), P("gone"), "below"],
    ["onto a workspace no longer listed", P("c"), W("gone"), "inside"],
    ["a workspace onto one no longer listed", W("w"), W("gone"), "below"],
  ] as const)("%s", (_name, dragged, target, position) => {
    expect(planDrop(dragged, target, position, workspaces, pages)).toBeNull();
  });

  test("a page may move up into its own ancestor", () => {
    expect(savedPages(planDrop(P("c"), P("a"), "inside", workspaces, pages))).toEqual(["c:w/a@1"]);
  });
});
