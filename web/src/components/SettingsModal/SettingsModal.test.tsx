// The settings dialog against a fake command bridge: the folder loads on each opening, the
// theme buttons, "Save Path", and the backup's running state and messages.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { useAppStore } from "../../store";
import { flush, installFakeTransport, resetStore } from "../../../tests/fakeTransport";
import { SettingsModal } from "./SettingsModal";

let transport: ReturnType<typeof installFakeTransport>;
let consoleError: ReturnType<typeof vi.spyOn>;

const open = async () => {
  act(() => useAppStore.getState().openSettings());
  await act(flush);
};
const pathField = () => screen.getByPlaceholderText("Enter backup directory path or select below");
const backupButton = () => document.querySelector<HTMLButtonElement>(".backup-btn")!;
const message = () => document.querySelector(".backup-message");

beforeEach(() => {
  resetStore();
  transport = installFakeTransport({
    get_app_data_dir: "/home/u/.local/share/qm",
    get_backup_dir: null,
  });
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

test("the dialog's texts and structure", async () => {
  render(<SettingsModal />);
  expect(document.querySelector(".settings-overlay")).toBeNull();
  await open();
  expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Settings");
  expect(document.querySelector(".settings-close-btn")!.textContent).toBe("×");
  expect([...document.querySelectorAll(".settings-label")].map((l) => l.textContent)).toEqual([
    "Theme",
    "Data Storage",
    "Backup",
  ]);
  expect(document.querySelectorAll(".settings-section-divider")).toHaveLength(2);
  expect(screen.getByText("Notes Location:")).toBeInTheDocument();
  expect(screen.getByText("Backup Directory Path:")).toBeInTheDocument();
  expect(screen.getByText("Save Path")).toHaveClass("backup-select-btn");
});

describe("opening", () => {
  test("asks for both folders each time; an empty or null backup folder leaves the field", async () => {
    render(<SettingsModal />);
    await open();
    expect(transport.commands()).toEqual(["get_app_data_dir", "get_backup_dir"]);
    expect(document.querySelector(".path-display")!.textContent).toBe("/home/u/.local/share/qm");
    expect(pathField()).toHaveValue("");
    expect(backupButton()).toBeDisabled();

    fireEvent.change(pathField(), { target: { value: "/typed" } });
    act(() => useAppStore.getState().closeSettings());
    transport.on("get_backup_dir", "");
    await open();
    expect(pathField()).toHaveValue("/typed");

    act(() => useAppStore.getState().closeSettings());
    transport.on("get_backup_dir", "/stored/backups");
    await open();
    expect(pathField()).toHaveValue("/stored/backups");
    expect(transport.commands()).toHaveLength(6);
  });

  test("failures are logged and change nothing", async () => {
    transport.fail("get_app_data_dir", "unknown path");
    transport.fail("get_backup_dir", "database is locked");
    render(<SettingsModal />);
    await open();
    expect(consoleError).toHaveBeenCalledWith("Failed to get app data directory:", "unknown path");
    expect(consoleError).toHaveBeenCalledWith(
      "Failed to get backup directory:",
      "database is locked",
    );
    expect(document.querySelector(".path-display")!.textContent).toBe("");
  });
});

test.each([
  ["light", ["Light"]],
  ["dark", ["Dark"]],
  ["system", ["System"]],
  ["sepia", []],
])("theme %s marks %j; a button sets its theme", async (theme, marked) => {
  useAppStore.setState({ theme });
  render(<SettingsModal />);
  await open();
  const active = [...document.querySelectorAll(".theme-btn.active")].map((b) => b.textContent);
  expect(active).toEqual(marked);
  fireEvent.click(screen.getByText("Dark"));
  expect(useAppStore.getState().theme).toBe("dark");
  expect(screen.getByText("Dark")).toHaveClass("active");
});

describe("backup", () => {
  test("runs with the path unchanged, shows the folder, keeps the message across reopening", async () => {
    let finish!: (folder: unknown) => void;
    transport.on("perform_backup", () => new Promise((resolve) => (finish = resolve)));
    render(<SettingsModal />);
    await open();
    fireEvent.change(pathField(), { target: { value: "  " } });
    expect(backupButton()).toBeEnabled();
    fireEvent.click(backupButton());
    expect(backupButton()).toHaveTextContent("Backing up...");
    expect(backupButton()).toBeDisabled();
    expect(transport.calls.at(-1)).toMatchObject({
      command: "perform_backup",
      argsJson: '{"backupDir":"  "}',
    });
    await act(async () => finish("20250304-101112"));
    expect(backupButton()).toHaveTextContent("Backup Now");
    expect(backupButton()).toBeEnabled();
    expect(message()).toHaveClass("backup-message", "success");
    expect(message()!.textContent).toBe("Backup completed successfully at 20250304-101112");

    act(() => useAppStore.getState().closeSettings());
    await open();
    expect(message()!.textContent).toBe("Backup completed successfully at 20250304-101112");
  });

  test("a failure shows the native error text and enables the button again", async () => {
    transport.fail("perform_backup", "Permission denied (os error 13)");
    render(<SettingsModal />);
    await open();
    fireEvent.change(pathField(), { target: { value: "/root/forbidden" } });
    await act(async () => void fireEvent.click(backupButton()));
    await act(flush);
    expect(message()).toHaveClass("error");
    expect(message()!.textContent).toBe("Backup failed: Permission denied (os error 13)");
    expect(consoleError).toHaveBeenCalledWith("Backup failed:", "Permission denied (os error 13)");
    expect(backupButton()).toBeEnabled();
  });

  test("Save Path confirms at once, and does nothing when the path is empty", async () => {
    let answer!: (value: unknown) => void;
    transport.on("set_backup_dir", () => new Promise((resolve) => (answer = resolve)));
    render(<SettingsModal />);
    await open();
    fireEvent.click(screen.getByText("Save Path"));
    expect(transport.commands()).not.toContain("set_backup_dir");
    expect(message()).toBeNull();
    fireEvent.change(pathField(), { target: { value: "/b" } });
    fireEvent.click(screen.getByText("Save Path"));
    expect(message()!.textContent).toBe("Backup directory saved");
    expect(message()).toHaveClass("success");
    expect(transport.calls.at(-1)).toMatchObject({
      command: "set_backup_dir",
      argsJson: '{"backupDir":"/b"}',
    });
    await act(async () => answer(null));
    expect(message()!.textContent).toBe("Backup directory saved");
  });

  test("a failing Save Path replaces the confirmation with the error", async () => {
    transport.fail("set_backup_dir", "attempt to write a readonly database");
    render(<SettingsModal />);
    await open();
    fireEvent.change(pathField(), { target: { value: "/b" } });
    fireEvent.click(screen.getByText("Save Path"));
    await act(flush);
    expect(message()).toHaveClass("error");
    expect(message()!.textContent).toBe(
      "Failed to save backup directory: attempt to write a readonly database",
    );
    expect(consoleError).toHaveBeenCalledWith(
      "Failed to save backup directory:",
      "attempt to write a readonly database",
    );
  });
});

test("Escape, the overlay and the close button close it; clicks inside do not", async () => {
  render(<SettingsModal />);
  await open();
  fireEvent.click(document.querySelector(".settings-modal")!);
  expect(useAppStore.getState().isSettingsOpen).toBe(true);
  act(() => void fireEvent.keyDown(window, { key: "Escape" }));
  expect(useAppStore.getState().isSettingsOpen).toBe(false);
  await open();
  fireEvent.click(document.querySelector(".settings-overlay")!);
  expect(useAppStore.getState().isSettingsOpen).toBe(false);
  await open();
  fireEvent.click(document.querySelector(".settings-close-btn")!);
  expect(useAppStore.getState().isSettingsOpen).toBe(false);
});
