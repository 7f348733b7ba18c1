// The settings dialog: theme choice, where the notes live, and the backup of the whole store
// into a folder of the user's choosing. It stays mounted while closed, so the path field, the
// notes location and the last backup message survive closing and reopening.
import { useEffect, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useFocusReturn } from "../../hooks/focusReturn";
import { invoke, useAppStore } from "../../store";

interface Message {
  text: string;
  kind: "success" | "error";
}

const THEMES = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
  { value: "system", label: "System" },
] as const;

export function SettingsModal() {
  const { isSettingsOpen, closeSettings, theme, setTheme } = useAppStore(
    useShallow((state) => ({
      isSettingsOpen: state.isSettingsOpen,
      closeSettings: state.closeSettings,
      theme: state.theme,
      setTheme: state.setTheme,
    })),
  );
  const [notesLocation, setNotesLocation] = useState("");
  const [backupPath, setBackupPath] = useState("");
  const [isRunning, setIsRunning] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  const dialogRef = useRef<HTMLDivElement>(null);

  // The dialog holds the focus while it is open, so that keys go to no field behind it, and
  // gives it back to where it was when it closes.
  useFocusReturn(isSettingsOpen, dialogRef);
  useEffect(() => {
    if (isSettingsOpen) dialogRef.current?.focus({ preventScroll: true });
  }, [isSettingsOpen]);

  // Each opening asks again for both folders; neither waits for the other.
  useEffect(() => {
    if (!isSettingsOpen) return;
    invoke("get_app_data_dir").then(
      (dir) => setNotesLocation(dir),
      (error) => console.error("Failed to get app data directory:", error),
    );
    invoke("get_backup_dir").then(
      (dir) => {
        if (typeof dir === "string" && dir !== "") setBackupPath(dir);
      },
      (error) => console.error("Failed to get backup directory:", error),
    );
  }, [isSettingsOpen]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && useAppStore.getState().isSettingsOpen) {
        useAppStore.getState().closeSettings();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const savePath = () => {
    if (backupPath === "") return;
    // The confirmation shows at once, without waiting for the command. Should the command
    // fail, the confirmation would be a false report, so it is replaced by the error, unless
    // another message (a backup's) has taken its place meanwhile.
    const saved: Message = { text: "Backup directory saved", kind: "success" };
    setMessage(saved);
    invoke("set_backup_dir", { backupDir: backupPath }).catch((error) => {
      console.error("Failed to save backup directory:", error);
      setMessage((current) =>
        current === saved
          ? { text: `Failed to save backup directory: ${String(error)}`, kind: "error" }
          : current,
      );
    });
  };

  const runBackup = async () => {
    setIsRunning(true);
    setMessage(null);
    try {
      const folder = await invoke("perform_backup", { backupDir: backupPath });
      setMessage({ text: `Backup completed successfully at ${folder}`, kind: "success" });
    } catch (error) {
      console.error("Backup failed:", error);
      setMessage({ text: `Backup failed: ${String(error)}`, kind: "error" });
    } finally {
      setIsRunning(false);
    }
  };

  if (!isSettingsOpen) return null;

  return (
    <div className="settings-overlay" onClick={closeSettings}>
      <div
        className="settings-modal"
        ref={dialogRef}
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="settings-header">
          <h2>Settings</h2>
          <button type="button" className="settings-close-btn" onClick={closeSettings}>
            ×
          </button>
        </div>
        <div className="settings-body">
          <div className="settings-section">
            <label className="settings-label">Theme</label>
            <div className="settings-content">
              <div className="theme-selector">
                {THEMES.map(({ value, label }) => (
                  <button
                    key={value}
                    type="button"
                    className={theme === value ? "theme-btn active" : "theme-btn"}
                    onClick={() => setTheme(value)}
                  >
                    {label}
                  </button>
                ))}
              </div>
            </div>
          </div>
          <div className="settings-section-divider" />
          <div className="settings-section">
            <label className="settings-label">Data Storage</label>
            <div className="settings-content">
              <div className="data-path-info">
                <label>Notes Location:</label>
                <div className="path-display">{notesLocation}</div>
              </div>
            </div>
          </div>
          <div className="settings-section-divider" />
          <div className="settings-section">
            <label className="settings-label">Backup</label>
            <div className="settings-content">
              <div className="backup-controls">
                <label>Backup Directory Path:</label>
                <div className="backup-dir-input-section">
                  <input
                    type="text"
                    className="backup-dir-input"
                    value={backupPath}
                    placeholder="Enter backup directory path or select below"
                    onChange={(event) => setBackupPath(event.target.value)}
                  />
                  <button type="button" className="backup-select-btn" onClick={savePath}>
                    Save Path
                  </button>
                </div>
                <button
                  type="button"
                  className="backup-btn"
                  disabled={isRunning || backupPath === ""}
                  onClick={() => void runBackup()}
                >
                  {isRunning ? "Backing up..." : "Backup Now"}
                </button>
                {message && <div className={`backup-message ${message.kind}`}>{message.text}</div>}
              </div>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
