// A modal dialog with one text field, used by the page editor to ask for a link or image
// address. The field's text is its only state: it is filled from `defaultValue` each time the
// dialog opens and emptied again on confirm and on cancel. Closed either way, it gives the
// focus back to where it was when it opened (the page's body, with its selection), unless
// confirming has put the focus somewhere itself.
import { X } from "lucide-react";
import { useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { useFocusReturn } from "../../hooks/focusReturn";

export interface InputModalProps {
  title: string;
  placeholder?: string;
  defaultValue?: string;
  isOpen: boolean;
  /** Called with the field's text exactly as typed (not trimmed). */
  onConfirm: (value: string) => void;
  onCancel: () => void;
}

export function InputModal({
  title,
  placeholder = "",
  defaultValue = "",
  isOpen,
  onConfirm,
  onCancel,
}: InputModalProps) {
  const [value, setValue] = useState(defaultValue);
  const inputRef = useRef<HTMLInputElement>(null);
  const overlayRef = useRef<HTMLDivElement>(null);
  useFocusReturn(isOpen, overlayRef);

  // The field is filled from `defaultValue` in the render that opens the dialog (and anew if it
  // changes while open), so that it can be focused with its text chosen as the dialog shows.
  const [filledFrom, setFilledFrom] = useState<string | null>(null);
  const fillFrom = isOpen ? defaultValue : null;
  if (fillFrom !== filledFrom) {
    setFilledFrom(fillFrom);
    if (fillFrom !== null) setValue(fillFrom);
  }
  // Focused as the dialog is shown, before the page handles any later event: a key typed right
  // after the dialog opened is the field's, not the editor's behind it.
  useLayoutEffect(() => {
    if (!isOpen) return;
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [isOpen, defaultValue]);

  if (!isOpen) return null;

  const confirm = () => {
    onConfirm(value);
    setValue("");
  };
  const cancel = () => {
    setValue("");
    onCancel();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      confirm();
    } else if (event.key === "Escape") {
      event.preventDefault();
      cancel();
    }
  };

  return (
    <div className="modal-overlay" onClick={cancel} ref={overlayRef}>
      <div className="modal-dialog" onClick={(event) => event.stopPropagation()}>
        <div className="modal-header">
          <h3 className="modal-title">{title}</h3>
          <button type="button" className="modal-close" onClick={cancel} aria-label="Close">
            <X size={20} />
          </button>
        </div>
        <div className="modal-body">
          <input
            ref={inputRef}
            type="text"
            className="modal-input"
            placeholder={placeholder}
            value={value}
            onChange={(event) => setValue(event.target.value)}
            onKeyDown={onKeyDown}
          />
        </div>
        <div className="modal-footer">
          <button type="button" className="modal-btn cancel" onClick={cancel}>
            Cancel
          </button>
          <button type="button" className="modal-btn confirm" onClick={confirm}>
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
