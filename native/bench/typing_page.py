"""The scripts that typing_bench.py runs in the application's page through WebDriver: the probe
that records each keydown and each save, and the steps of one try around the typing (which is
real X input, never a script)."""

# Installed once in the page: each keydown's time and key, and each update_page call's argument
# text with the time its reply came. Only references are kept while keys come in; the texts are
# searched once all the keys are in.
PROBE = """
if (window.__qmBench) return false;
const bench = (window.__qmBench = { keys: [], chars: [], saves: [], want: 0, onAll: null,
                                    clicks: 0 });
window.addEventListener("click", () => { bench.clicks++; }, true);
window.addEventListener("keydown", (event) => {
  bench.keys.push(performance.now());
  bench.chars.push(event.key);
  if (bench.keys.length === bench.want && bench.onAll) bench.onAll();
}, true);
const handler = window.webkit.messageHandlers.quillmarsh;
const post = handler.postMessage.bind(handler);
handler.postMessage = (message) => {
  const reply = post(message);
  if (message && message.command === "update_page") {
    const save = { args: message.args, answered: null };
    bench.saves.push(save);
    reply.then(() => { save.answered = performance.now(); }, () => {});
  }
  return reply;
};
return true;
"""

# Empties the probe for the next try, then answers once no transition or animation runs (a
# pointer's hover fading out, say, which would draw frames between the keys) and two more frames
# and a task have passed, so the try starts with the page's own work of the step before done.
ARM = """
const [want, done] = arguments;
const bench = window.__qmBench;
if (!bench) { done("the page was loaded again: its probe is gone"); return; }
Object.assign(bench, { keys: [], chars: [], saves: [], want, onAll: null });
const until = performance.now() + 10000;
const settle = () => {
  const running = document.getAnimations().filter((a) => a.playState === "running");
  if (running.length === 0) {
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(null), 0)));
  } else if (performance.now() > until) {
    done("animations run on: " + running.map((a) => a.transitionProperty || a.animationName));
  } else {
    requestAnimationFrame(settle);
  }
};
settle();
"""

# The text of the field typed into: for the body, the paragraph that holds the caret.
SHOWN = """
const [marker, target] = arguments;
const bench = window.__qmBench;
const shown = () => {
  if (target === "body") {
    const editor = document.querySelector(".editor-content .ProseMirror").editor;
    return editor.state.selection.$from.parent.textContent;
  }
  const field = document.querySelector(target === "title" ? "input.editor-title"
                                                           : ".backup-dir-input");
  return field ? field.value : "";
};
"""

# Answers once all the keys are in, the text is in the field and (body, title) the reply to the
# first save holding all of it has come; checks every 2 ms from the last keydown on.
COLLECT = SHOWN + """
const done = arguments[2];
let scan = 0;
const storedAt = () => {
  for (; scan < bench.saves.length; scan++) {
    const save = bench.saves[scan];
    if (save.args.includes(marker)) return save.answered;
  }
  return null;
};
const check = () => {
  const stored = target === "plain" ? 0 : storedAt();
  if (shown().endsWith(marker) && stored !== null) {
    done({ keys: bench.keys, chars: bench.chars.join(""), stored });
  } else {
    setTimeout(check, 2);
  }
};
bench.onAll = () => setTimeout(check, 0);
if (bench.keys.length >= bench.want) bench.onAll();
"""

# What the page got of a try that did not finish.
SEEN = SHOWN + """
if (!bench) return "has no probe";
const holding = bench.saves.filter((save) => save.args.includes(marker));
return `saw the keys ${JSON.stringify(bench.chars.join(""))} and shows ` +
  `${JSON.stringify(shown().slice(-marker.length - 10))}; of its ${bench.saves.length} saves, ` +
  `${holding.length} hold the text, ${holding.filter((s) => s.answered !== null).length} answered`;
"""

# Selects the text just typed (it ends at the caret), so that one Backspace takes it away again;
# answers what the field is to show then.
SELECT_TYPED = SHOWN + """
const text = shown();
if (!text.endsWith(marker)) return { error: "the typed text is not before the caret" };
let selected;
if (target === "body") {
  const editor = document.querySelector(".editor-content .ProseMirror").editor;
  const end = editor.state.selection.head;
  editor.commands.setTextSelection({ from: end - marker.length, to: end });
  const { from, to } = editor.state.selection;
  selected = editor.state.doc.textBetween(from, to);
} else {
  const field = document.activeElement;
  field.setSelectionRange(field.value.length - marker.length, field.value.length);
  selected = field.value.slice(field.selectionStart, field.selectionEnd);
}
if (selected !== marker) return { error: `selected ${JSON.stringify(selected)}` };
return { rest: text.slice(0, -marker.length) };
"""

# Puts the caret at the end of the document's middle top-level paragraph.
CARET_IN_BODY = """
const editor = document.querySelector(".editor-content .ProseMirror").editor;
const ends = [];
editor.state.doc.forEach((node, offset) => {
  if (node.type.name === "paragraph") ends.push(offset + node.nodeSize - 1);
});
if (ends.length === 0) return "the page has no top-level paragraph";
editor.commands.setTextSelection(ends[Math.floor(ends.length / 2)]);
editor.view.focus();
editor.commands.scrollIntoView();
const { $from, empty } = editor.state.selection;
const atEnd = $from.parentOffset === $from.parent.content.size;
if (!empty || $from.parent.type.name !== "paragraph" || !atEnd)
  return "the caret is not at the end of a paragraph";
return document.activeElement === editor.view.dom ? null : "the editor has no keyboard focus";
"""

# Puts the caret at the end of the field that the selector finds.
CARET_AT_END_OF = """
const field = document.querySelector(arguments[0]);
if (!field) return "no " + arguments[0];
field.focus();
field.setSelectionRange(field.value.length, field.value.length);
return document.activeElement === field ? null : arguments[0] + " has no keyboard focus";
"""
