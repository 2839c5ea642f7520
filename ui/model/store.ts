// A store holds one immutable state value and tells its listeners about every new value.

export type Listener<S> = (state: S, previous: S) => void;

export interface ReadableStore<S> {
  subscribe(listener: Listener<S>): () => void;
  getSnapshot(): S;
}

export interface Store<S, E> extends ReadableStore<S> {
  dispatch(event: E): void;
}

export type Transition<S, E> = (state: S, event: E) => S;

export function createStore<S, E>(initial: S, transition: Transition<S, E>): Store<S, E> {
  let state = initial;
  const listeners = new Set<Listener<S>>();

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    getSnapshot: () => state,
    dispatch(event) {
      // A transition that throws leaves the state untouched: nothing is assigned before it returns.
      const next = transition(state, event);
      if (next === state) return;
      const previous = state;
      state = next;
      // A listener added during this round waits for the next value; one removed is not called again.
      for (const listener of [...listeners]) {
        if (listeners.has(listener)) listener(next, previous);
      }
    },
  };
}
