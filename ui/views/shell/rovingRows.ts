// One Tab stop for a whole rail: the rows are reached with the arrow keys, Home and End, and Tab
// leaves the rail from whichever row was last focused.
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

const ROW = '.nav-row';

function rowsOf(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(ROW)).filter((row) => !row.hasAttribute('disabled'));
}

function settle(rows: readonly HTMLElement[], stop: HTMLElement | undefined): void {
  for (const row of rows) row.tabIndex = row === stop ? 0 : -1;
}

/** The row a key moves to from `at`, or null when the key is not ours. */
export function rowAfterKey(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return Math.min(at + 1, count - 1);
    case 'ArrowUp':
      return Math.max(at - 1, 0);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export function useRovingRows(container: RefObject<HTMLElement>): {
  onKeyDown: (event: KeyboardEvent) => void;
  onFocusIn: (event: FocusEvent) => void;
} {
  const last = useRef<HTMLElement | null>(null);

  // After every draw: the remembered row keeps the stop, else the current page's row, else the first.
  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    const rows = rowsOf(element);
    const remembered = last.current && rows.includes(last.current) ? last.current : undefined;
    settle(rows, remembered ?? rows.find((row) => row.hasAttribute('aria-current')) ?? rows[0]);
  });

  return {
    onKeyDown(event) {
      const element = container.current;
      const target = event.target as HTMLElement | null;
      if (!element || !target || event.altKey || event.ctrlKey || event.metaKey || !target.matches(ROW)) return;
      const rows = rowsOf(element);
      const next = rowAfterKey(event.key, rows.indexOf(target), rows.length);
      if (next === null) return;
      event.preventDefault();
      const row = rows[next];
      if (!row) return;
      last.current = row;
      settle(rows, row);
      row.focus();
    },
    onFocusIn(event) {
      const element = container.current;
      const target = event.target as HTMLElement | null;
      if (!element || !target || !target.matches(ROW)) return;
      last.current = target;
      settle(rowsOf(element), target);
    },
  };
}
