// Placeholder until this component is built.
export function PageEditor(_props: Record<string, unknown>) {
  return null;
}
