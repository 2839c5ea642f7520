// Tells the host's screenshots, the end-to-end tests and the start-up benchmark that the window has
// drawn its first answer (the overview or its failure): body[data-ready] and the `qor-ready` mark.
import { useLayoutEffect } from 'preact/hooks';
import type { OverviewState } from '../model/appState';

const READY = 'qor-ready';

let marked = false;
let held = 0;

/**
 * Marks the animation frame that paints the first draw past loading. Called as that draw is
 * committed, so the mark never lands on a frame that still shows the loading screen.
 */
export function markFirstAnswerDrawn(doc: Document = document): void {
  if (marked || held > 0) return;
  marked = true;
  requestAnimationFrame(() => {
    doc.body.dataset['ready'] = 'true';
    performance.mark(READY);
    // The start-up benchmark, and the work that waits for this frame, time its presentation by the
    // heading it first paints.
    doc.querySelector('#root h1')?.setAttribute('elementtiming', READY);
  });
}

/**
 * Settles once the frame that drew the first answer has been shown, as the engine's element timing
 * reports the heading named in that frame, or after `atLatestMs` (a hidden window draws no frames; a
 * first answer without a heading is never reported; an engine without element timing reports nothing).
 */
export function whenFirstAnswerShown(atLatestMs: number): Promise<void> {
  return new Promise((resolve) => {
    let observer: PerformanceObserver | null = null;
    const done = () => {
      observer?.disconnect();
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(done, atLatestMs);
    if (typeof PerformanceObserver === 'undefined' || !PerformanceObserver.supportedEntryTypes?.includes('element')) return;
    observer = new PerformanceObserver((list) => {
      if (list.getEntries().some((entry) => (entry as PerformanceEntry & { identifier?: string }).identifier === READY)) done();
    });
    observer.observe({ type: 'element', buffered: true });
  });
}

/** For a root view: marks the first draw whose status is no longer loading. */
export function useFirstAnswerMark(status: OverviewState['status']): void {
  useLayoutEffect(() => {
    if (status !== 'loading') markFirstAnswerDrawn();
  }, [status]);
}

/** Runs `draw` without marking: a draw out of the document (the rehearsal) is no answer shown. */
export function withoutFirstAnswerMark<T>(draw: () => T): T {
  held += 1;
  try {
    return draw();
  } finally {
    held -= 1;
  }
}

/** Tests only: forget that the page has marked. */
export function resetFirstAnswerMark(): void {
  marked = false;
}
