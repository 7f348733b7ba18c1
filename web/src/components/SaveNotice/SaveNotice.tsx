// The notice of failed saves and loads: while the last save of some page, to-do or setting has
// failed, a small line at the window's upper right edge reads "Not saved: " and the error text
// of the most recent failure. It stays, over every view, until each of those records has been
// saved; it takes no focus and no clicks, so typing goes on undisturbed. A create, rename, move
// or delete of a workspace, page or to-do that failed shows there the same way, until that
// write of the record succeeds, the record is deleted or its list is loaded again. A load of the
// records that failed at start-up shows there too, as "Not loaded: " and its error text, so that
// the records it could not read do not pass for an empty store.
import { TriangleAlert } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore, type SaveFailure, type WriteFailure } from "../../store";

/** The newer of the newest failed save and the newest failed write. */
function newestFailure(
  save: SaveFailure | undefined,
  write: WriteFailure | undefined,
): SaveFailure | WriteFailure | undefined {
  if (!save || !write) return save ?? write;
  return write.order > save.order ? write : save;
}

export function SaveNotice() {
  const { loadFailure, saveFailure } = useAppStore(
    useShallow((state) => ({
      loadFailure: state.loadFailures.at(-1),
      saveFailure: newestFailure(state.saveFailures.at(-1), state.writeFailures.at(-1)),
    })),
  );
  if (!loadFailure && !saveFailure) return null;
  return (
    <div className="save-notice" role="alert">
      <TriangleAlert size={14} strokeWidth={2} className="save-notice-icon" aria-hidden="true" />
      <span className="save-notice-text">
        {loadFailure && <span className="save-notice-line">Not loaded: {loadFailure.error}</span>}
        {saveFailure && <span className="save-notice-line">Not saved: {saveFailure.error}</span>}
      </span>
    </div>
  );
}
