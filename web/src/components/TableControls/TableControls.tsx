// Placeholder until this component is built.
export function TableControls(_props: Record<string, unknown>) {
  return null;
}
