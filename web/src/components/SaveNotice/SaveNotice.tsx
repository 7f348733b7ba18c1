// The notice of failed saves: while the last save of some page, to-do or setting has failed,
// a small line at the window's upper right edge reads "Not saved: " and the error text of the
// most recent failure. It stays, over every view, until each of those records has been saved;
// it takes no focus and no clicks, so typing goes on undisturbed.
import { TriangleAlert } from "lucide-react";
import { useAppStore } from "../../store";

export function SaveNotice() {
  const latest = useAppStore((state) => state.saveFailures.at(-1));
  if (!latest) return null;
  return (
    <div className="save-notice" role="alert">
      <TriangleAlert size={14} strokeWidth={2} className="save-notice-icon" aria-hidden="true" />
      <span className="save-notice-text">Not saved: {latest.error}</span>
    </div>
  );
}
