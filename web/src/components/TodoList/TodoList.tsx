// Placeholder until this component is built.
export function TodoList(_props: Record<string, unknown>) {
  return null;
}
