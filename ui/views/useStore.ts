// Reading a slice of a store in a view: the selector runs again only when the store's value or the
// selector itself changed, so an unchanged state hands back the very same slice.
import { useEffect, useLayoutEffect, useReducer, useRef } from 'preact/hooks';
import type { ReadableStore } from '../model/store';

interface Memo<S, T> {
  readonly store: ReadableStore<S>;
  readonly state: S;
  readonly selector: (state: S) => T;
  readonly slice: T;
}

export interface SelectorOptions {
  /**
   * Subscribe as the draw is committed instead of after the next frame. For a window's root view:
   * a change that lands before that frame (the remembered overview comes about 2 ms after the first
   * draw) is then drawn in it, not a frame or more later. Elsewhere the later subscription keeps the
   * work out of the frame: a long list's rows would each subscribe before it.
   */
  readonly beforeFrame?: boolean;
}

export function useSelector<S, T>(store: ReadableStore<S>, selector: (state: S) => T, options: SelectorOptions = {}): T {
  const memo = useRef<Memo<S, T> | null>(null);
  const [, redraw] = useReducer((count: number) => count + 1, 0);

  const read = (): T => {
    const state = store.getSnapshot();
    const last = memo.current;
    if (last && last.store === store && last.state === state && last.selector === selector) return last.slice;
    const slice = selector(state);
    memo.current = { store, state, selector, slice };
    return slice;
  };

  const slice = read();

  // The same hook at a call site on every draw: the option is fixed where it is written.
  const subscribe = options.beforeFrame ? useLayoutEffect : useEffect;
  subscribe(() => {
    const check = () => {
      const shown = memo.current?.slice;
      if (!Object.is(read(), shown)) redraw(0);
    };
    const remove = store.subscribe(check);
    // A change between the draw and the subscription is not lost.
    check();
    return remove;
    // `read` only closes over the store and the selector.
  }, [store, selector]);

  return slice;
}

/** The whole state of a store (or loader). */
export function useStore<S>(store: ReadableStore<S>): S {
  return useSelector(store, identity as (state: S) => S);
}

function identity<S>(state: S): S {
  return state;
}
