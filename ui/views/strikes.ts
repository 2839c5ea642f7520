// The engine prepares a face at each size and weight the first time a layout uses it (on Linux, a
// round trip to the browser process for its hinting, about a millisecond each). The first view with
// data uses fifteen of them at once, and as many again for its Chinese face; prepared while the page
// waits for its first answer, they cost that answer's layout nothing.
import { whenIdle } from './idle';

export interface Strike {
  face: 'ui' | 'mono';
  weight: number;
  size: number;
}

/** The sizes and weights the rail, the agent pages and the window's banners draw with. */
export const FIRST_VIEW_STRIKES: readonly Strike[] = [
  ...[12, 13].map((size) => ({ face: 'ui' as const, weight: 400, size })),
  ...[11, 12, 13].map((size) => ({ face: 'ui' as const, weight: 500, size })),
  ...[11, 12, 13].map((size) => ({ face: 'ui' as const, weight: 600, size })),
  ...[10, 11, 12, 13, 16, 24].map((size) => ({ face: 'ui' as const, weight: 700, size })),
  { face: 'mono', weight: 400, size: 11 },
];

/** The font shorthand of a strike, in the given families. */
function strikeFont(strike: Strike, families: Record<Strike['face'], string>): string {
  return `${strike.weight} ${strike.size}px ${families[strike.face]}`;
}

export interface StrikeWarmer {
  /** Lays out a little text in this font, off screen. */
  measure(font: string): void;
  /** Runs the work when the page has nothing else to do; `more` says whether there is time left. */
  whenIdle(work: (more: () => boolean) => void): void;
}

/**
 * Prepares each strike in idle time, as many per idle period as it allows and at least one, so an
 * answer arriving meanwhile waits for one strike at most.
 */
export function warmStrikes(strikes: readonly Strike[], families: Record<Strike['face'], string>, warmer: StrikeWarmer): void {
  let next = 0;
  const work = (more: () => boolean) => {
    do {
      const strike = strikes[next];
      if (strike === undefined) return;
      next += 1;
      warmer.measure(strikeFont(strike, families));
    } while (more());
    if (next < strikes.length) warmer.whenIdle(work);
  };
  if (strikes.length > 0) warmer.whenIdle(work);
}

/** The characters beyond Latin-1 in some texts, each once, in the order first met. */
export function charactersBeyondLatin(texts: Iterable<string>): string {
  // Read by code unit, keeping numbers: a string per character read was most of what the page
  // allocated after its first frame.
  const found = new Set<number>();
  for (const text of texts) {
    for (let i = 0; i < text.length; i += 1) {
      const code = text.codePointAt(i)!;
      if (code > 0xffff) i += 1;
      if (code > 0xff) found.add(code);
    }
  }
  let out = '';
  for (const code of found) out += String.fromCodePoint(code);
  return out;
}

/**
 * The page's warmer: lays out `sample` in each font in a hidden element of the document, in idle
 * callbacks. A sample with a character of another script prepares that script's face too. (A
 * canvas measuring the same would keep every font it was given for the page's life: 1 MiB more.)
 */
export function layoutStrikeWarmer(sample: string): StrikeWarmer {
  return {
    measure(font) {
      const probe = document.createElement('span');
      probe.setAttribute('aria-hidden', 'true');
      probe.style.cssText = 'position:fixed;left:0;top:0;visibility:hidden;white-space:pre;pointer-events:none';
      probe.style.font = font;
      probe.textContent = sample;
      document.body.append(probe);
      probe.getBoundingClientRect();
      probe.remove();
    },
    whenIdle,
  };
}
