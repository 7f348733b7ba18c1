// Drag and drop of the tree's rows: plain HTML5 drag events, which both Chromium and WebKitGTK
// deliver for drags that start inside the page. What a drop changes is `planDrop`'s to say.
import { useCallback, useRef, useState, type DragEvent } from "react";
import { useAppStore } from "../../store";
import { planDrop } from "./dropPlan";
import { getDropPosition, type DropIndicator, type TreeNode } from "./tree";

export interface TreeDrag {
  dropIndicator: DropIndicator | null;
  onDragStart: (event: DragEvent<HTMLElement>, node: TreeNode) => void;
  onDragOver: (event: DragEvent<HTMLElement>, node: TreeNode) => void;
  onDragLeave: (event: DragEvent<HTMLElement>) => void;
  onDrop: (event: DragEvent<HTMLElement>, node: TreeNode) => Promise<void>;
  onDragEnd: () => void;
}

/** The drag in progress and the rows' handlers, which stay the same for the tree's life. */
export function useTreeDrag(expand: (id: string) => void): TreeDrag {
  // The dragged node is only read by the handlers, so it lives in a ref; the indicator is
  // drawn, so it is state.
  const draggedRef = useRef<TreeNode | null>(null);
  const [dropIndicator, setDropIndicator] = useState<DropIndicator | null>(null);

  const onDragStart = useCallback((event: DragEvent<HTMLElement>, node: TreeNode) => {
    draggedRef.current = node;
    event.dataTransfer.setData("text/plain", node.id);
    event.dataTransfer.effectAllowed = "move";
    // Dimmed one frame later, so the drag image the browser takes now shows the row undimmed.
    requestAnimationFrame(() => {
      if (draggedRef.current?.id === node.id) rowElement(node.id)?.classList.add("dragging");
    });
  }, []);

  const onDragOver = useCallback((event: DragEvent<HTMLElement>, node: TreeNode) => {
    event.preventDefault();
    const dragged = draggedRef.current;
    if (!dragged || dragged.id === node.id) return;
    const rect = event.currentTarget.getBoundingClientRect();
    const position = getDropPosition(event.clientY - rect.top, rect.height, node, dragged);
    if (!position) return;
    const { workspaces, pages } = useAppStore.getState();
    if (!planDrop(dragged, node, position, workspaces, pages)) return;
    event.dataTransfer.dropEffect = "move";
    // Dragover repeats while the pointer rests; the same indicator draws nothing again.
    setDropIndicator((previous) =>
      previous?.nodeId === node.id && previous.position === position
        ? previous
        : { nodeId: node.id, position },
    );
  }, []);

  const onDragLeave = useCallback((event: DragEvent<HTMLElement>) => {
    // WebKitGTK reports no related target on drag events, not even between two elements of
    // one row; the element now under the pointer says where the pointer went just as well.
    const to =
      event.relatedTarget instanceof Node
        ? event.relatedTarget
        : document.elementFromPoint(event.clientX, event.clientY);
    if (!to || !event.currentTarget.contains(to)) setDropIndicator(null);
  }, []);

  const onDrop = useCallback(
    async (event: DragEvent<HTMLElement>, node: TreeNode) => {
      event.preventDefault();
      event.stopPropagation();
      setDropIndicator(null);
      const dragged = draggedRef.current;
      try {
        if (!dragged || dragged.id === node.id) return;
        const rect = event.currentTarget.getBoundingClientRect();
        const position = getDropPosition(event.clientY - rect.top, rect.height, node, dragged);
        if (!position) return;
        // The lists as they are now, not as they were when this row was last drawn.
        const state = useAppStore.getState();
        const plan = planDrop(dragged, node, position, state.workspaces, state.pages);
        if (!plan) return;
        if (plan.kind === "workspaces") {
          await Promise.all(plan.workspaces.map((workspace) => state.updateWorkspace(workspace)));
        } else {
          await Promise.all(plan.pages.map((page) => state.updatePage(page)));
          if (plan.expand) expand(plan.expand);
        }
      } catch (error) {
        console.error("Drop failed:", error);
      } finally {
        draggedRef.current = null;
      }
    },
    [expand],
  );

  const onDragEnd = useCallback(() => {
    draggedRef.current = null;
    setDropIndicator(null);
    for (const element of document.querySelectorAll(".dragging")) {
      element.classList.remove("dragging");
    }
  }, []);

  return { dropIndicator, onDragStart, onDragOver, onDragLeave, onDrop, onDragEnd };
}

/** The row element of a node, found by its `data-node-id`. */
function rowElement(id: string): Element | undefined {
  return [...document.querySelectorAll("[data-node-id]")].find(
    (element) => element.getAttribute("data-node-id") === id,
  );
}
