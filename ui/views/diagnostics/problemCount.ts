// The rail's diagnostics count, read from the window's load cache on every draw and redrawn when it changes.
import { useEffect, useReducer, useRef } from 'preact/hooks';
import type { LoadCache } from '../../model/loader';
import { doctorProblemCount } from '../../model/overview/shown';

export function useDoctorProblems(cache: LoadCache): number | null {
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const count = doctorProblemCount(cache);
  const shown = useRef(count);
  shown.current = count;
  useEffect(() => {
    const check = () => {
      if (doctorProblemCount(cache) !== shown.current) redraw(0);
    };
    const remove = cache.subscribe(check);
    check();
    return remove;
  }, [cache]);
  return count;
}
