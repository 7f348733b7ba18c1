// The highlighter of code blocks: lowlight with its common grammar set, shared by the code
// block extension, which hands it to its highlighting plugin, and by the tests.
import { common, createLowlight } from "lowlight";

export type Lowlight = ReturnType<typeof createLowlight>;

// The 37 grammars are registered on the first call, not when the page loads: registering builds
// every grammar's rules, and most starts show no code block at all.
const highlighter = createLowlight();
let grammarsRegistered = false;

function ready(): Lowlight {
  if (!grammarsRegistered) {
    grammarsRegistered = true;
    highlighter.register(common);
  }
  return highlighter;
}

function forward<K extends keyof Lowlight>(name: K): Lowlight[K] {
  return ((...args: unknown[]) =>
    (ready()[name] as (...args: unknown[]) => unknown)(...args)) as Lowlight[K];
}

export const lowlight: Lowlight = {
  highlight: forward("highlight"),
  highlightAuto: forward("highlightAuto"),
  listLanguages: forward("listLanguages"),
  register: forward("register"),
  registerAlias: forward("registerAlias"),
  registered: forward("registered"),
};
