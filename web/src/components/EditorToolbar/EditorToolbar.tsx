// Placeholder until this component is built.
export function EditorToolbar(_props: Record<string, unknown>) {
  return null;
}
