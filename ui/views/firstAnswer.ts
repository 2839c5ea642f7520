// Tells the host's screenshots, the end-to-end tests and the start-up benchmark that the window has
// drawn its first answer (the overview or its failure): body[data-ready] and the `qor-ready` mark.
import { useLayoutEffect } from 'preact/hooks';
import type { OverviewState } from '../model/appState';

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
    performance.mark('qor-ready');
    // The start-up benchmark times the frame's presentation by the heading it first paints.
    doc.querySelector('#root h1')?.setAttribute('elementtiming', 'qor-ready');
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
