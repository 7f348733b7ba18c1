// Applies the colour theme to the html element as one of the classes `light-mode` and
// `dark-mode`, which select the style sheet's colour variables. While the theme is "system",
// the class follows the user's colour-scheme preference as it changes.

const DARK_QUERY = "(prefers-color-scheme: dark)";

function setMode(root: HTMLElement, dark: boolean): void {
  root.classList.remove("light-mode", "dark-mode");
  root.classList.add(dark ? "dark-mode" : "light-mode");
}

/**
 * Sets the theme classes on the html element for `theme` ("light", "dark" or "system"; any
 * other text counts as "light"). Returns the function that stops following the preference,
 * which does nothing for a theme other than "system".
 */
export function applyTheme(theme: string): () => void {
  const root = document.documentElement;
  if (theme === "system") {
    const media = typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
    setMode(root, media?.matches ?? false);
    if (!media) return () => {};
    const onChange = (event: MediaQueryListEvent) => setMode(root, event.matches);
    media.addEventListener("change", onChange);
    return () => media.removeEventListener("change", onChange);
  }
  setMode(root, theme === "dark");
  return () => {};
}
