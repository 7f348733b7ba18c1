// Entry of the page's one script module: installs the document's key guard and the answer to the
// shell's question before the window closes, then mounts the user interface into the body's one
// element, #root.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { globalKeyGuard } from "./components/AppLayout";
import { useAppStore } from "./store";
import { answerCloseQuestions } from "./store/closing";
import "./styles/index.css";

document.addEventListener("keydown", globalKeyGuard);
answerCloseQuestions(useAppStore.getState().closeAnswer);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
