// The Chinese face declared file by file as the page's text needs it. Its three hundred rules in a
// sheet cost the page's process about 3 MiB in any language, while an English window draws at most
// a few Chinese names; each declared file still loads only when a layout draws one of its
// characters. The list of files comes in a script of its own after the first frame.

export const CHINESE_FAMILY = 'MiSans';
export const CHINESE_FACES_SCRIPT = 'chinese-faces.js';

/** The Chinese face's files: the characters of each, and its address in each weight. */
export interface ChineseFaceFiles {
  /** As CSS unicode-ranges, one per file; the same for every weight. */
  ranges: readonly string[];
  /** The characters of the interface face, before this one in the page's font list. */
  interfaceRanges: string;
  /** By weight, in the order of `ranges`. */
  files: Readonly<Record<number, readonly string[]>>;
}

declare global {
  interface Window {
    /** Set by the Chinese faces' script. */
    qorChineseFaces?: { faces: ChineseFaceFiles };
  }
}

function hexDigit(code: number): number {
  if (code >= 0x30 && code <= 0x39) return code - 0x30;
  const lower = code | 0x20;
  return lower >= 0x61 && lower <= 0x66 ? lower - 0x61 + 10 : -1;
}

function isSpace(code: number): boolean {
  return code === 0x20 || (code >= 0x09 && code <= 0x0d);
}

function refuseRange(list: string, at: number): never {
  const end = list.indexOf(',', at);
  const range = list.slice(list.lastIndexOf(',', at - 1) + 1, end < 0 ? undefined : end).trim();
  throw new Error(`not a character range: ${range}`);
}

/**
 * Marks the characters of a unicode-range list (`U+4E00-4E8C, U+7BA1`) with `value`. Read in place:
 * the face's lists hold thousands of ranges, and a string per range was the largest part of what
 * the page allocated after its first frame.
 */
function fillRanges(table: Uint8Array, list: string, value: number): void {
  const length = list.length;
  let i = 0;
  for (;;) {
    while (i < length && isSpace(list.charCodeAt(i))) i += 1;
    if ((list.charCodeAt(i) | 0x20) !== 0x75 || list.charCodeAt(i + 1) !== 0x2b) refuseRange(list, i);
    i += 2;
    let start = i;
    let low = 0;
    for (let d = hexDigit(list.charCodeAt(i)); d >= 0; d = hexDigit(list.charCodeAt((i += 1)))) low = low * 16 + d;
    if (i === start) refuseRange(list, i);
    let high = low;
    if (list.charCodeAt(i) === 0x2d) {
      start = i += 1;
      high = 0;
      for (let d = hexDigit(list.charCodeAt(i)); d >= 0; d = hexDigit(list.charCodeAt((i += 1)))) high = high * 16 + d;
      if (i === start) refuseRange(list, i);
    }
    while (i < length && isSpace(list.charCodeAt(i))) i += 1;
    if (low <= 0xffff) table.fill(value, low, Math.min(high, 0xffff) + 1);
    if (i >= length) return;
    if (list.charCodeAt(i) !== 0x2c) refuseRange(list, i);
    i += 1;
  }
}

/**
 * Which of `ranges` holds each character of the Basic Multilingual Plane: its index + 1, or 0 for
 * none and for the characters of `skipped`.
 */
export function fileTable(ranges: readonly string[], skipped = ''): Uint8Array {
  const table = new Uint8Array(0x10000);
  ranges.forEach((list, index) => fillRanges(table, list, index + 1));
  if (skipped) fillRanges(table, skipped, 0);
  return table;
}

// Only characters beyond Latin-1 are looked up: the interface face draws the rest.
const BEYOND_LATIN = /[^\u0000-\u00ff]/;

export interface ChineseFaces {
  /** Declares the files holding the characters of `text` that no earlier text needed. */
  see(text: string): void;
}

/**
 * Calls `declare` once for each file of `ranges` that a seen text needs, leaving out the characters
 * the interface face draws.
 */
export function createChineseFaces(ranges: readonly string[], interfaceRanges: string, declare: (file: number) => void): ChineseFaces {
  const table = fileTable(ranges, interfaceRanges);
  const declared = new Set<number>();
  return {
    see(text) {
      if (!BEYOND_LATIN.test(text)) return;
      for (let i = 0; i < text.length; i += 1) {
        const code = text.charCodeAt(i);
        if (code <= 0xff) continue;
        const file = table[code]! - 1;
        if (file < 0 || declared.has(file)) continue;
        declared.add(file);
        declare(file);
      }
    },
  };
}

/** Adds one file of the Chinese face, in each of its weights, to the document's fonts. */
export function declareChineseFile(faces: ChineseFaceFiles, file: number): void {
  const unicodeRange = faces.ranges[file];
  if (unicodeRange === undefined) return;
  for (const [weight, urls] of Object.entries(faces.files)) {
    const url = urls[file];
    if (url === undefined) continue;
    document.fonts.add(new FontFace(CHINESE_FAMILY, `url(${url}) format('woff2')`, { weight, style: 'normal', display: 'swap', unicodeRange }));
  }
}

function textOf(node: Node): string {
  return node.nodeType === Node.TEXT_NODE ? (node as Text).data : (node.textContent ?? '');
}

/** Shows `faces` the values of the fields in `root`: a field's text is a property, not a node. */
function seeFields(root: ParentNode, faces: ChineseFaces): void {
  for (const field of root.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input, textarea')) faces.see(field.value);
}

/**
 * Shows `faces` the text in `root` now and every text that enters it later: nodes added, text
 * changed, fields typed in or filled. Returns the function that stops watching.
 */
export function watchChineseText(root: HTMLElement, faces: ChineseFaces): () => void {
  faces.see(root.textContent ?? '');
  seeFields(root, faces);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'characterData') faces.see(textOf(record.target));
      else for (const node of record.addedNodes) faces.see(textOf(node));
    }
    // A field's value set by a redraw leaves no record of its own.
    seeFields(root, faces);
  });
  observer.observe(root, { childList: true, subtree: true, characterData: true });
  const onInput = (event: Event) => {
    const target = event.target;
    if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) faces.see(target.value);
  };
  root.addEventListener('input', onInput, true);
  return () => {
    observer.disconnect();
    root.removeEventListener('input', onInput, true);
  };
}

/**
 * Reads the Chinese faces' script, then declares the files for `known` (the page's own texts) and
 * for the document's text, now and as it changes. Resolves to the declarer, or null when the script
 * cannot be read (Chinese text then draws in a system face).
 *
 * Each declaration makes the engine match the document's fonts again; declared while the page
 * waits, the files of its own texts cost a later large drawing nothing.
 */
export function loadChineseFaces(known: string, script = CHINESE_FACES_SCRIPT): Promise<ChineseFaces | null> {
  return new Promise((resolve) => {
    const element = document.createElement('script');
    element.src = script;
    element.addEventListener('error', () => resolve(null), { once: true });
    element.addEventListener(
      'load',
      () => {
        const files = window.qorChineseFaces?.faces;
        if (!files) return resolve(null);
        const faces = createChineseFaces(files.ranges, files.interfaceRanges, (file) => declareChineseFile(files, file));
        faces.see(known);
        watchChineseText(document.body, faces);
        resolve(faces);
      },
      { once: true },
    );
    document.head.append(element);
  });
}
