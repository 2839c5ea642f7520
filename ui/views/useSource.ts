// Reads a store-like source (install logs, loaders) and redraws when it changes.
import { useEffect, useRef, useState } from 'preact/hooks';

export interface Source<T> {
  getSnapshot(): T;
  subscribe(listener: () => void): () => void;
}

export function useSource<T>(source: Source<T>): T {
  const [, redraw] = useState(0);
  const snapshot = source.getSnapshot();
  // What the last draw showed: a change between that draw and the subscription is measured
  // against it, so it is not taken for what was drawn.
  const drawn = useRef(snapshot);
  drawn.current = snapshot;
  useEffect(() => {
    const check = () => {
      const now = source.getSnapshot();
      if (now !== drawn.current) {
        drawn.current = now;
        redraw((n) => n + 1);
      }
    };
    const remove = source.subscribe(check);
    // A change between the first draw and the subscription is not lost.
    check();
    return remove;
  }, [source]);
  return snapshot;
}
