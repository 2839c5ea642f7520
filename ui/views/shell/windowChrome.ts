// Window chrome the page takes care of: drag regions and, on Windows, the scrolling marker.
import { startDrag, toggleMaximize } from '../../client/host';
import { logProblem } from '../../model/problems';

export const SCROLL_MARK_MS = 800;

/** Adds `is-scrolling` to whatever scrolls and removes it 800 ms after its last scroll event. */
export function installScrollMarker(doc: Document = document): () => void {
  const timers = new Map<Element, ReturnType<typeof setTimeout>>();
  const onScroll = (event: Event) => {
    const target = event.target instanceof Element ? event.target : doc.documentElement;
    target.classList.add('is-scrolling');
    const previous = timers.get(target);
    if (previous !== undefined) clearTimeout(previous);
    timers.set(
      target,
      setTimeout(() => {
        timers.delete(target);
        target.classList.remove('is-scrolling');
      }, SCROLL_MARK_MS),
    );
  };
  doc.addEventListener('scroll', onScroll, { capture: true, passive: true });
  return () => {
    doc.removeEventListener('scroll', onScroll, { capture: true });
    for (const timer of timers.values()) clearTimeout(timer);
    timers.clear();
  };
}

// Controls inside a drag region stay controls; menus are never drag regions.
const NOT_DRAGGING = 'button, a, input, select, textarea, summary, label, [role="menu"], .menu-anchor, [data-no-drag], .selectable';

function inDragRegion(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (!target.closest('[data-drag-region]')) return false;
  return target.closest(NOT_DRAGGING) === null;
}

/** A press in a drag region moves the window; a double click there maximises it. */
export function installDragRegions(doc: Document = document): () => void {
  const onDown = (event: MouseEvent) => {
    if (event.button !== 0 || event.detail > 1 || !inDragRegion(event.target)) return;
    startDrag().catch((error: unknown) => logProblem('window: could not start a drag', error));
  };
  const onDouble = (event: MouseEvent) => {
    if (!inDragRegion(event.target)) return;
    toggleMaximize().catch((error: unknown) => logProblem('window: could not maximise', error));
  };
  doc.addEventListener('mousedown', onDown);
  doc.addEventListener('dblclick', onDouble);
  return () => {
    doc.removeEventListener('mousedown', onDown);
    doc.removeEventListener('dblclick', onDouble);
  };
}
