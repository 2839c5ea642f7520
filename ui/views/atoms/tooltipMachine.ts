// The tooltip's states; a pure transition per event so the timing rules can be tested alone.
export type TooltipState = 'hidden' | 'waiting' | 'shown' | 'dismissed';
export type TooltipEvent = 'enter' | 'elapsed' | 'focus' | 'dismiss' | 'leave';

export const TOOLTIP_DELAY_MS = 400;

export function tooltipTransition(state: TooltipState, event: TooltipEvent): TooltipState {
  switch (event) {
    case 'enter':
      return state === 'hidden' ? 'waiting' : state;
    case 'elapsed':
      return state === 'waiting' ? 'shown' : state;
    case 'focus':
      return state === 'dismissed' ? state : 'shown';
    case 'dismiss':
      return state === 'hidden' ? state : 'dismissed';
    case 'leave':
      return 'hidden';
  }
}

export interface Box {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

export interface Placement {
  readonly left: number;
  readonly top: number;
  readonly side: 'below' | 'above';
}

const GAP = 6;
const EDGE = 4;

/** Below the anchor when it fits (or when above does not either), else above; centred, kept 4 px inside. */
export function placeTooltip(anchor: Box, tip: { width: number; height: number }, view: { width: number; height: number }): Placement {
  const belowTop = anchor.top + anchor.height + GAP;
  const aboveTop = anchor.top - GAP - tip.height;
  const fitsBelow = belowTop + tip.height <= view.height - EDGE;
  const fitsAbove = aboveTop >= EDGE;
  const side = fitsBelow || !fitsAbove ? 'below' : 'above';
  const top = side === 'below' ? belowTop : aboveTop;
  const left = anchor.left + anchor.width / 2 - tip.width / 2;
  return {
    side,
    left: clamp(left, EDGE, view.width - EDGE - tip.width),
    top: clamp(top, EDGE, view.height - EDGE - tip.height),
  };
}

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}
