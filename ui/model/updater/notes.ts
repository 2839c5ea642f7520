// Release notes in the user's language: notes with one Chinese and one English section show only
// the section of the current language; anything else is shown whole.
import type { Language } from '../catalog';

type Section = 'zh' | 'en';

const HEADINGS: Readonly<Record<string, Section>> = {
  中文: 'zh',
  简体中文: 'zh',
  zh: 'zh',
  english: 'en',
  en: 'en',
};

/** The language a heading line opens, if the line is one. */
export function headingLanguage(line: string): Section | null {
  const text = line
    .trim()
    .replace(/^#{1,6} +/, '')
    .replace(/[:\uFF1A]$/, '')
    .trim()
    .toLowerCase();
  return HEADINGS[text] ?? null;
}

/** The notes to show in `language`, or null when there are none. */
export function notesFor(notes: string | null | undefined, language: Language): string | null {
  const whole = (notes ?? '').trim();
  if (whole === '') return null;
  const sections: Partial<Record<Section, string[]>> = {};
  let open: Section | null = null;
  for (const line of whole.split('\n').map((l) => l.replace(/\r$/, ''))) {
    const heading = headingLanguage(line);
    if (heading) {
      if (sections[heading]) return whole;
      sections[heading] = [];
      open = heading;
      continue;
    }
    const text = line.trim();
    if (text === '') continue;
    if (open === null) return whole;
    sections[open]!.push(text);
  }
  const zh = sections.zh ?? [];
  const en = sections.en ?? [];
  if (zh.length === 0 || en.length === 0) return whole;
  return (language === 'zh' ? zh : en).join('\n');
}
