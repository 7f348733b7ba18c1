// The page's one store of shared state: the page's copies of the records, the shared view
// state and the actions that change them. Every component reads and changes shared state only
// through `useAppStore`; native calls go through `invoke`.
//
// The store is joined from slices (slices/), each of which makes its actions from the store's
// `set` and `get`; the save tracker (saves.ts) is made once from them too and handed to the
// slices that write records and to closing (closing.ts). What the state holds and the rules
// every action keeps are in state.ts.
import { create } from "zustand";
import { closingSlice, forgetCloseWrites } from "./closing";
import { forgetJsonTexts } from "./jsonText";
import { createSaveTracker } from "./saves";
import { pagesSlice } from "./slices/pages";
import { searchSlice } from "./slices/search";
import { settingsSlice } from "./slices/settings";
import { todosSlice } from "./slices/todos";
import { viewSlice } from "./slices/view";
import { workspacesSlice } from "./slices/workspaces";
import { initialState, type AppState } from "./state";

export { sendOnClose } from "./closing";
export type { CloseWrite } from "./closing";
export { invoke } from "./invoke";
export type { QuillMarshTransport } from "./invoke";
export type { RecordKey, RecordKind, WriteTarget } from "./recordKeys";
export type { SaveFailure, SavedRecord, WriteFailure, WriteKind } from "./saves";
export { CLOSED_MODAL, initialState } from "./state";
export type { AppData, AppState, CloseAnswer, LoadFailure } from "./state";
export type * from "./types";
export type * from "./viewTypes";

export const useAppStore = create<AppState>()((set, get) => {
  const saves = createSaveTracker(set, get);
  return {
    ...initialState,
    ...workspacesSlice(set, get, saves),
    ...pagesSlice(set, get, saves),
    ...settingsSlice(set, get, saves),
    ...todosSlice(set, get, saves),
    ...viewSlice(set, get, saves),
    ...searchSlice(set, get, saves),
    ...closingSlice(set, get, saves),
    reset: () => {
      saves.forget();
      forgetJsonTexts();
      forgetCloseWrites();
      // A search reply still under way belongs to a dialog that the reset closes.
      get().closeSearch();
      set({ ...initialState });
    },
  };
});
