// Entry of the page's one script module: installs the document's key guard, then mounts the
// user interface into the body's one element, #root.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { globalKeyGuard } from "./components/AppLayout";
import "./styles/index.css";

document.addEventListener("keydown", globalKeyGuard);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
