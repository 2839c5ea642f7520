// The height the popover asks the host for: the panel's height at which the body needs no scroll bar.
import { logProblem } from '../problems';

export interface Boxes {
  /** The whole panel's height. */
  readonly panel: number;
  /** The body's visible height. */
  readonly body: number;
  /** The content's full height inside the body. */
  readonly content: number;
}

export function wantedHeight({ panel, body, content }: Boxes): number {
  return Math.ceil(panel - body + content);
}

export interface HeightReporter {
  /** Sends the height for these boxes unless it is the one sent last. */
  report(boxes: Boxes): void;
  readonly last: () => number | null;
}

export function createHeightReporter(send: (height: number) => Promise<unknown>): HeightReporter {
  let last: number | null = null;
  return {
    report(boxes) {
      const height = wantedHeight(boxes);
      if (!Number.isFinite(height) || height === last) return;
      last = height;
      send(height).catch((error: unknown) => {
        // Forget it so the next measurement asks again instead of trusting a size never applied.
        if (last === height) last = null;
        logProblem('popover: resize failed', error);
      });
    },
    last: () => last,
  };
}
