// Reads a store-like source (install logs, loaders) and redraws when it changes.
import { useEffect, useState } from 'preact/hooks';

export interface Source<T> {
  getSnapshot(): T;
  subscribe(listener: () => void): () => void;
}

export function useSource<T>(source: Source<T>): T {
  const [, redraw] = useState(0);
  useEffect(() => {
    let seen = source.getSnapshot();
    const check = () => {
      const now = source.getSnapshot();
      if (now !== seen) {
        seen = now;
        redraw((n) => n + 1);
      }
    };
    const remove = source.subscribe(check);
    // A change between the first draw and the subscription is not lost.
    check();
    return remove;
  }, [source]);
  return source.getSnapshot();
}
