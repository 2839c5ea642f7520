import { headingLanguage, notesFor } from './notes';

describe('release notes in the user language', () => {
  it.each([
    ['## English:\nFaster start.\nFewer crashes.\n\n中文\n启动更快。', 'Faster start.\nFewer crashes.', '启动更快。'],
    ['# 简体中文：\r\n修复。\r\n# EN\r\nFixes.\r\n', 'Fixes.', '修复。'],
    ['###### ZH\n  甲  \n\n## english\n  a  ', 'a', '甲'],
  ])('splits %j', (notes, en, zh) => {
    expect(notesFor(notes, 'en')).toBe(en);
    expect(notesFor(notes, 'zh')).toBe(zh);
  });

  it.each([
    ['a Chinese heading only', '中文\n修复。'],
    ['text before any heading', 'Intro\n## English\nA\n## 中文\n甲'],
    ['a second heading of the same language', '## English\nA\n## 中文\n甲\n## en\nB'],
    ['an empty section', '## English\n\n## 中文\n甲'],
    ['no headings at all', 'Just fixes.'],
    ['a heading with seven number signs', '####### English\nA\n## 中文\n甲'],
  ])('shows the whole notes for %s', (_, notes) => {
    expect(notesFor(`  ${notes}\n`, 'en')).toBe(notes);
    expect(notesFor(notes, 'zh')).toBe(notes);
  });

  it('has none for missing or blank notes', () => {
    expect(notesFor(null, 'en')).toBeNull();
    expect(notesFor(' \n\t', 'zh')).toBeNull();
  });

  it.each([
    ['English', 'en'],
    ['  ## English:  ', 'en'],
    ['### 中文：', 'zh'],
    ['ZH', 'zh'],
    ['English notes', null],
    ['##English', null],
    ['- 中文', null],
  ])('reads %j as a heading of %s', (line, language) => {
    expect(headingLanguage(line)).toBe(language);
  });
});
