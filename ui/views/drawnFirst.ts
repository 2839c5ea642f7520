// At start the main window draws the overview the tool saved last time, then asks the tool for a fresh
// one. The tool's runs (the first refresh, each panel's first load) and the font sheet wait until that
// remembered overview's frame has been shown: a run's process and its answer, or the faces' files,
// would take a core from that frame's raster and presentation on a small machine. With nothing
// remembered there is nothing to draw first, and the window waits for the tool itself.
import type { Hold } from '../client/hold';
import { isOverview } from '../model/overview/startup';

/**
 * Holds `hold` until the remembered overview's frame is shown (`shown`, which settles by itself at
 * the latest) and returns when that is, or at once when nothing drawable is remembered.
 */
export function holdUntilDrawn(remembered: Promise<unknown>, hold: Hold, shown: () => Promise<void>): Promise<void> {
  const drawn = remembered.then(
    (data) => (isOverview(data) ? shown() : undefined),
    () => undefined,
  );
  hold.hold(drawn);
  return drawn;
}
