// A rename still open in the tree when the window is asked to close is saved as Enter would
// save it, and waited for; a workspace's rename that fails is named in the answer.
import { act, fireEvent, render, within } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import { installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { useAppStore } from "../../store";
import { Sidebar } from "./Sidebar";
import { page, workspace } from "../../../tests/treeRecords";

let transport: ReturnType<typeof installFakeTransport>;

beforeEach(() => {
  resetStore();
  transport = installFakeTransport({ get_app_version: "1.0.0" });
  vi.spyOn(console, "error").mockImplementation(() => {});
  act(() =>
    useAppStore.setState({
      workspaces: [workspace("w", 0, "Plans")],
      pages: [page("p", 0, { title: "Notes" })],
    }),
  );
  render(<Sidebar />);
});

/** Opens the rename of the row named `name` and types `text` over it, leaving it open. */
function renameOpen(name: string, text: string) {
  fireEvent.doubleClick(within(document.querySelector(".sidebar-tree")!).getByText(name));
  fireEvent.change(document.querySelector(".tree-node-edit-input")!, { target: { value: text } });
}

const closeAnswer = () => act(() => useAppStore.getState().closeAnswer());
const sent = () =>
  transport.calls
    .filter((call) => call.command !== "get_app_version")
    .map((call) => [call.command, call.args.id, call.args.title ?? call.args.name]);

test.each([
  [
    "a page",
    "Notes",
    " Trip notes ",
    [["update_page", "p", "Trip notes"]],
    { title: "Trip notes" },
  ],
  [
    "a workspace",
    "Plans",
    "Projects",
    [["update_workspace", "w", "Projects"]],
    { name: "Projects" },
  ],
  ["a page left unchanged", "Notes", " Notes", [], { title: "Notes" }],
])("the rename of %s is saved at close", async (_, name, text, calls, stored) => {
  renameOpen(name, text);
  await expect(closeAnswer()).resolves.toEqual({ unsaved: [], saving: [] });
  expect(sent()).toEqual(calls);
  const { pages, workspaces } = useAppStore.getState();
  expect([...pages, ...workspaces]).toContainEqual(expect.objectContaining(stored));
  expect(document.querySelector(".tree-node-edit-input")).toBeNull();
});

test("a workspace's rename that fails at close is named", async () => {
  transport.fail("update_workspace", "database is locked");
  renameOpen("Plans", "Projects");
  await expect(closeAnswer()).resolves.toEqual({
    unsaved: ['Workspace "Projects"'],
    saving: [],
  });
  expect(useAppStore.getState().workspaces[0].name).toBe("Plans");
});
