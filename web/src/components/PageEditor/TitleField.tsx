// The page's title in a one-line field. It keeps its own text, so that a keystroke in it draws
// the field alone: every change is handed on at once (after an input-method composition, once
// at its end), and a title from elsewhere replaces the text unless a composition is under way.
import { memo, useEffect, useRef, useState, type KeyboardEvent } from "react";

export interface TitleFieldProps {
  /** The title as stored; a new one replaces the field's text. */
  title: string;
  /** Hands `listener` the stored title now and at each later change, until the returned
   *  function is called; each is taken as a new `title` would be. */
  titleChanges?: (listener: (title: string) => void) => () => void;
  /** Called with the field's whole text after every change of it. */
  onChange: (title: string) => void;
  /** Enter, outside a composition: the field inserts nothing. */
  onEnter: () => void;
}

export const TitleField = memo(function TitleField({
  title,
  titleChanges,
  onChange,
  onEnter,
}: TitleFieldProps) {
  const [text, setText] = useState(title);
  const composing = useRef(false);

  useEffect(() => {
    if (!composing.current) setText(title);
  }, [title]);
  useEffect(
    () =>
      titleChanges?.((stored) => {
        if (!composing.current) setText(stored);
      }),
    [titleChanges],
  );

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Enter that commits an input-method composition belongs to the composition.
    if (event.key !== "Enter" || composing.current || event.nativeEvent.isComposing) return;
    event.preventDefault();
    onEnter();
  };

  return (
    <input
      type="text"
      className="editor-title"
      placeholder="Untitled"
      value={text}
      onChange={(event) => {
        const value = event.target.value;
        setText(value);
        if (!composing.current) onChange(value);
      }}
      onCompositionStart={() => {
        composing.current = true;
      }}
      onCompositionEnd={(event) => {
        composing.current = false;
        onChange(event.currentTarget.value);
      }}
      onKeyDown={onKeyDown}
    />
  );
});
