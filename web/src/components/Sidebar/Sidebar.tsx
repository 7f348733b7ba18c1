// Placeholder until this component is built.
export function Sidebar(_props: Record<string, unknown>) {
  return null;
}
