// The page's idle time, for work that may wait: what runs here must not hold up an answer or a frame.

/**
 * Runs `work` in the page's next idle period, telling it whether that period has time left; in a
 * browser without idle periods, a frame later with none.
 */
export function whenIdle(work: (hasTime: () => boolean) => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback((deadline) => work(() => deadline.timeRemaining() > 2));
  else setTimeout(() => work(() => false), 16);
}
