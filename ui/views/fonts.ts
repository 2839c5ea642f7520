// The page's font faces. The Latin faces come with fonts.css once the first frame is on screen. The
// Chinese face is three hundred files (a hundred per weight, split by character range); declaring
// all of them costs the page megabytes for their character ranges alone, so each file is declared
// only once text that needs it is on the page, and the browser then fetches what it draws.
import { logProblem } from '../model/problems';

export interface ChineseFace {
  readonly weight: string;
  readonly url: string;
  readonly range: string;
}

/** The Chinese face's files: sorted character ranges, each with the file (its three weights) that draws it. */
export interface ChineseFaces {
  readonly starts: Uint32Array;
  readonly ends: Uint32Array;
  readonly files: Uint16Array;
  readonly faces: readonly (readonly ChineseFace[])[];
}

const FACE = /@font-face\s*\{([^}]*)\}/g;

function field(rule: string, name: string): string | null {
  const match = new RegExp(`${name}\\s*:\\s*([^;]+)`).exec(rule);
  return match ? match[1]!.trim() : null;
}

/**
 * Reads the Chinese face's sheet: one rule per file and weight, the weights of one file sharing
 * its character range. Rules without a source or range, and ranges that do not parse, are skipped.
 */
export function parseChineseFaces(css: string): ChineseFaces {
  const byRange = new Map<string, ChineseFace[]>();
  for (const [, rule] of css.matchAll(FACE)) {
    const weight = field(rule!, 'font-weight');
    const url = /url\(\s*["']?([^"')]+)["']?\s*\)/.exec(rule!)?.[1];
    const range = field(rule!, 'unicode-range');
    if (!weight || !url || !range) continue;
    const faces = byRange.get(range) ?? [];
    faces.push({ weight, url, range });
    byRange.set(range, faces);
  }
  const spans: [number, number, number][] = [];
  const faces: ChineseFace[][] = [];
  for (const [range, files] of byRange) {
    const file = faces.length;
    faces.push(files);
    for (const part of range.split(',')) {
      const match = /^\s*U\+([0-9a-f?]+)(?:-([0-9a-f]+))?\s*$/i.exec(part);
      if (!match) continue;
      const [, from, to] = match;
      // U+4?? stands for U+400-4FF.
      const start = Number.parseInt(from!.replace(/\?/g, '0'), 16);
      const end = to ? Number.parseInt(to, 16) : Number.parseInt(from!.replace(/\?/g, 'f'), 16);
      if (Number.isFinite(start) && Number.isFinite(end) && start <= end) spans.push([start, end, file]);
    }
  }
  spans.sort((a, b) => a[0] - b[0]);
  return {
    starts: Uint32Array.from(spans, (span) => span[0]),
    ends: Uint32Array.from(spans, (span) => span[1]),
    files: Uint16Array.from(spans, (span) => span[2]),
    faces,
  };
}

/** The file drawing a character, or -1 when none does. */
export function fileOf(table: ChineseFaces, code: number): number {
  let low = 0;
  let high = table.starts.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (table.starts[middle]! > code) high = middle - 1;
    else if (table.ends[middle]! < code) low = middle + 1;
    else return table.files[middle]!;
  }
  return -1;
}

// Reads of the Chinese face's sheet before giving up on it.
const MAX_READS = 3;

// Latin-1 is drawn by the Latin faces in every weight, and is most of what the page shows.
const BEYOND_LATIN = /[^\u0000-\u00ff]/;

/**
 * Collects the characters of page text that another face may have to draw, and declares the
 * Chinese face's files for them, once its sheet has been read.
 */
export function createChineseFaces(options: { load: () => Promise<ChineseFaces>; declare: (face: ChineseFace) => void }) {
  const seen = new Set<number>();
  const declared = new Set<number>();
  let waiting: number[] = [];
  let table: ChineseFaces | null = null;
  let loading = false;
  let failures = 0;

  const declareFor = (codes: readonly number[]) => {
    if (!table) return;
    for (const code of codes) {
      const file = fileOf(table, code);
      if (file < 0 || declared.has(file)) continue;
      declared.add(file);
      for (const face of table.faces[file]!) options.declare(face);
    }
  };

  return {
    note(text: string | null | undefined): void {
      if (!text || !BEYOND_LATIN.test(text)) return;
      const fresh: number[] = [];
      for (const char of text) {
        const code = char.codePointAt(0)!;
        if (code <= 0xff || seen.has(code)) continue;
        seen.add(code);
        fresh.push(code);
      }
      if (fresh.length === 0) return;
      if (table) {
        declareFor(fresh);
        return;
      }
      // A sheet that cannot be read is not asked for again and again: text stays in the system's faces.
      if (failures >= MAX_READS) return;
      waiting.push(...fresh);
      if (loading) return;
      loading = true;
      options.load().then(
        (loaded) => {
          table = loaded;
          const codes = waiting;
          waiting = [];
          declareFor(codes);
        },
        (error: unknown) => {
          // Text goes on in the system's faces; the next new character tries again.
          loading = false;
          failures += 1;
          for (const code of waiting) seen.delete(code);
          waiting = [];
          logProblem('fonts: reading the Chinese faces failed', error);
        },
      );
    },
    /** Files declared so far. */
    declaredFiles: (): number => declared.size,
  };
}

/** Every piece of text an element and what it holds draw: its text, and the values and placeholders of its fields. */
function textOf(node: Node, note: (text: string | null | undefined) => void): void {
  if (node.nodeType === Node.TEXT_NODE) {
    note((node as Text).data);
    return;
  }
  if (node.nodeType !== Node.ELEMENT_NODE) return;
  const element = node as Element;
  note(element.textContent);
  const fields = element.matches('input, textarea') ? [element] : Array.from(element.querySelectorAll('input, textarea'));
  for (const field of fields) {
    const input = field as HTMLInputElement | HTMLTextAreaElement;
    note(input.value);
    note(input.placeholder);
  }
}

/** Follows the page's text from now on, and what is typed into it. */
export function watchText(root: Element, note: (text: string | null | undefined) => void): () => void {
  textOf(root, note);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'characterData') note((record.target as CharacterData).data);
      else if (record.type === 'attributes') note((record.target as Element).getAttribute(record.attributeName!));
      else for (const node of record.addedNodes) textOf(node, note);
    }
  });
  observer.observe(root, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ['placeholder', 'value'] });
  const onInput = (event: Event) => {
    const target = event.target as Partial<HTMLInputElement> | null;
    if (target && typeof target.value === 'string') note(target.value);
  };
  root.addEventListener('input', onInput, true);
  return () => {
    observer.disconnect();
    root.removeEventListener('input', onInput, true);
  };
}

const LATIN_SHEET = 'fonts.css';
const CHINESE_SHEET = 'misans.css';

// Read with a request rather than fetch: the engine we ship with does not let fetch reach the
// program's own scheme.
function loadChineseFaces(): Promise<ChineseFaces> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', CHINESE_SHEET);
    request.responseType = 'text';
    request.onload = () => {
      if (request.status === 200 || (request.status === 0 && request.responseText !== '')) resolve(parseChineseFaces(request.responseText));
      else reject(new Error(`${CHINESE_SHEET}: ${request.status}`));
    };
    request.onerror = () => reject(new Error(`${CHINESE_SHEET}: not read`));
    request.send();
  });
}

function declare(face: ChineseFace): void {
  const font = new FontFace('MiSans', `url(${face.url}) format("woff2")`, { weight: face.weight, style: 'normal', display: 'swap', unicodeRange: face.range });
  document.fonts.add(font);
}

/** Adds the Latin faces' sheet, and declares the Chinese faces as the page's text needs them. */
export function loadFonts(): void {
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = LATIN_SHEET;
  link.addEventListener('load', warmFaces, { once: true });
  document.head.append(link);
  const chinese = createChineseFaces({ load: loadChineseFaces, declare });
  watchText(document.documentElement, chinese.note);
}

/**
 * Fetches the Latin faces the interface draws with as soon as their rules are in, instead of on the
 * first layout that needs them: the first answer then draws in them at once, not in the fallback
 * face first and again when they arrive. Other scripts' faces still load when text needs them.
 */
function warmFaces(): void {
  const style = getComputedStyle(document.documentElement);
  const first = (token: string) => style.getPropertyValue(token).split(',')[0]?.trim() ?? '';
  const faces = [...[400, 500, 600, 700].map((weight) => `${weight} 13px ${first('--font-ui')}`), `400 13px ${first('--font-mono')}`];
  for (const face of faces) {
    document.fonts.load(face, 'A').catch((error: unknown) => logProblem(`fonts: loading ${face} failed`, error));
  }
}
