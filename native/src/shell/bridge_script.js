// The page's side of the command bridge, run by the shell before any script of the page's own.
// The shell fills in the two @-marked names below (this run's secret, and its text for a
// foreign caller) before handing the text to WebKit; the page's unit tests do the same.
//
// The secret lets the native side tell this script's messages from those of any other document
// that can reach the handler (another frame has its own message handler object, but cannot read
// this closure). A result arrives as its JSON text in one string and is parsed here, once: far
// cheaper for a big reply than a JavaScript value built on the native side and copied across
// piece by piece.
(() => {
  const handler = window.webkit.messageHandlers.quillmarsh;
  const secret = "@SECRET@";
  const parse = JSON.parse;
  const toValue = (text) => {
    try {
      return parse(text);
    } catch {
      throw new Error("The command's result is not valid JSON");
    }
  };
  // A reply in parts: all the other parts are asked for at once, and each is parsed as soon as
  // it is in, while the next ones are still on their way.
  const joinParts = async ([first, part, count]) => {
    const rest = [];
    for (let index = 1; index < count; index++) {
      const next = handler.postMessage({ secret, part, index });
      next.catch(() => {}); // a failure is met below, in order
      rest.push(next);
    }
    const value = toValue(first);
    for (const next of rest) {
      for (const item of toValue(await next)) value.push(item);
    }
    return value;
  };
  // The native side answers calls in the order they were made, and the page may rely on it:
  // an answer that comes in while an earlier reply in parts is still being joined settles
  // after that one.
  let joining = Promise.resolve();
  const inOrder = (reply) => {
    const earlier = joining;
    if (typeof reply === "string") return earlier.then(() => toValue(reply));
    const value = joinParts(reply);
    const settled = earlier.then(() => value);
    joining = settled.catch(() => {});
    return settled;
  };
  const failedInOrder = (error) => joining.then(() => Promise.reject(error));
  let closeAnswer = null;
  const transport = Object.freeze({
    invoke(command, argsJson) {
      return handler.postMessage({
        secret,
        command: String(command),
        args: argsJson === undefined || argsJson === null ? "" : String(argsJson),
      }).then(inOrder, failedInOrder);
    },
    onCloseAsked(answer) {
      if (closeAnswer === null && typeof answer === "function") closeAnswer = answer;
    },
  });
  // The shell's input fences (native/src/shell/input_order.h): keys of its own, F13 to F24
  // without a key code, put behind the keys that the user typed. They are no keys of the
  // user's: none of the page's own handlers sees them, and the coming of one tells the shell
  // that every key before it has been handled. The key events met are counted, so that the
  // shell can tell a page still busy with keys from one that has handled them all.
  let keysSeen = 0;
  window.addEventListener("keyup", () => keysSeen++, true);
  window.addEventListener(
    "keydown",
    (event) => {
      keysSeen++;
      if (event.code !== "Unidentified" || event.keyCode < 124 || event.keyCode > 135) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      handler.postMessage({ secret, fence: event.keyCode }).catch(() => {});
    },
    true,
  );
  Object.defineProperty(window, "__QUILLMARSH_KEYS_SEEN__", {
    get: () => keysSeen, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, "__QUILLMARSH_TRANSPORT__", {
    value: transport, writable: false, configurable: false, enumerable: false,
  });
  // The native shell's question before the window closes, asked with the secret so that no
  // other script can ask it, and with how long the page may take to answer: the names of what
  // the page has not saved. A page that has set no answer yet has nothing of its own to lose.
  Object.defineProperty(window, "__QUILLMARSH_ASK_CLOSE__", {
    value: Object.freeze(async (asker, waitMs) => {
      if (asker !== secret) throw new Error("@FOREIGN@");
      if (closeAnswer === null) return [];
      return closeAnswer(typeof waitMs === "number" ? waitMs : undefined);
    }),
    writable: false, configurable: false, enumerable: false,
  });
})();
