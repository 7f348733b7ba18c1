// The sidebar's footer: the settings button and the program's version.
import { useEffect, useRef, useState } from "react";
import { Settings } from "lucide-react";
import { keepFocus } from "../../hooks/focusReturn";
import { invoke, useAppStore } from "../../store";

export function SidebarFooter() {
  const openSettings = useAppStore((state) => state.openSettings);
  const version = useAppVersion();
  return (
    <div className="sidebar-footer">
      <button
        type="button"
        className="sidebar-settings-btn"
        title="Settings"
        aria-label="Settings"
        onMouseDown={keepFocus}
        onClick={openSettings}
      >
        <Settings size={18} strokeWidth={1.5} />
      </button>
      <div className="sidebar-footer-info">
        <p>Version: {version}</p>
      </div>
    </div>
  );
}

/** The version text: empty until `get_app_version` answers, "unknown" when it fails. */
function useAppVersion(): string {
  const [version, setVersion] = useState("");
  const asked = useRef(false);
  useEffect(() => {
    // Asked once per sidebar, also when a development re-run of effects mounts it twice.
    if (asked.current) return;
    asked.current = true;
    invoke("get_app_version").then(
      (answer) => setVersion(String(answer)),
      (error: unknown) => {
        console.error("Failed to load app version:", error);
        setVersion("unknown");
      },
    );
  }, []);
  return version;
}
