// The preference conflicts last reported per agent, kept until the user closes them or the next change replaces them.
import type { Conflict } from '../records';
import { createStore, type Store } from '../store';

export type ConflictMap = ReadonlyMap<string, readonly Conflict[]>;
export type ConflictEvent = { readonly type: 'reported'; readonly agent: string; readonly conflicts: readonly Conflict[] };

const NONE: readonly Conflict[] = Object.freeze([]);

export function conflictsTransition(state: ConflictMap, event: ConflictEvent): ConflictMap {
  const had = state.get(event.agent) ?? NONE;
  if (had.length === 0 && event.conflicts.length === 0) return state;
  const next = new Map(state);
  // An empty list clears what was kept.
  if (event.conflicts.length === 0) next.delete(event.agent);
  else next.set(event.agent, event.conflicts);
  return next;
}

export function conflictsOf(state: ConflictMap, agent: string): readonly Conflict[] {
  return state.get(agent) ?? NONE;
}

export type ConflictStore = Store<ConflictMap, ConflictEvent>;

const stores = new WeakMap<object, ConflictStore>();

/** One store per window's application, so every view of that window sees the same conflicts. */
export function conflictStore(app: object): ConflictStore {
  let store = stores.get(app);
  if (!store) {
    store = createStore<ConflictMap, ConflictEvent>(new Map(), conflictsTransition);
    stores.set(app, store);
  }
  return store;
}
