// The question asked before a workspace or page is deleted.
import { useEffect, useRef } from "react";
import { useFocusReturn } from "../../hooks/focusReturn";
import { useAppStore } from "../../store";
import type { TreeNode } from "./tree";

/**
 * Asks whether to delete `target`. Cancel, or a click on the overlay beside the dialog, closes
 * the question; a failed delete keeps it open, so the user can try again. The question holds the
 * focus while it is asked (keys reach no field behind it) and gives it back when it goes.
 */
export function DeleteConfirmation({ target, onClose }: { target: TreeNode; onClose: () => void }) {
  const deleteWorkspace = useAppStore((state) => state.deleteWorkspace);
  const deletePage = useAppStore((state) => state.deletePage);
  const dialogRef = useRef<HTMLDivElement>(null);
  useFocusReturn(true, dialogRef);
  useEffect(() => dialogRef.current?.focus({ preventScroll: true }), []);

  const confirm = async () => {
    try {
      if (target.type === "workspace") await deleteWorkspace(target.id);
      else await deletePage(target.id);
      onClose();
    } catch (error) {
      console.error("Failed to delete:", error);
    }
  };

  return (
    <div
      className="confirm-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="confirm-dialog" role="alertdialog" ref={dialogRef} tabIndex={-1}>
        <p>Delete "{target.name}"?</p>
        <div className="confirm-actions">
          <button type="button" className="confirm-btn delete" onClick={confirm}>
            Delete
          </button>
          <button type="button" className="confirm-btn cancel" onClick={onClose}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
