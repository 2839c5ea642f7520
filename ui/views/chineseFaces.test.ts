import { faces as shipped } from '../assets/fonts/chineseFaces';
import { createChineseFaces, fileTable, watchChineseText } from './chineseFaces';

const RANGES = ['U+4E00-4E02,U+4E10', 'U+6570,U+636E', 'U+7BA1, U+9053'];

describe('the Chinese face files of characters', () => {
  it.each<[string, number, number]>([
    ['the first of a span', 0x4e00, 1],
    ['the last of a span', 0x4e02, 1],
    ['just past a span', 0x4e03, 0],
    ['a single character', 0x4e10, 1],
    ['in the second file', 0x636e, 2],
    ['after a space in the list', 0x9053, 3],
    ['in no file', 0x0041, 0],
  ])('%s', (_what, code, expected) => {
    expect(fileTable(RANGES)[code]).toBe(expected);
  });

  it.each<[string, RegExp]>([
    ['U+4E00,banana', /: banana$/],
    ['U+4E00-', /: U\+4E00-$/],
    ['U+4E00 U+4E01', /U\+4E00 U\+4E01/],
    ['U+4E00,', /range: $/],
    ['U+zz', /: U\+zz$/],
    ['', /range: $/],
  ])('refuses %j, naming the range', (list, message) => {
    expect(() => fileTable([list])).toThrow(message);
  });

  it('reads lower case, spaces around ranges, and ignores ranges past the Basic Multilingual Plane', () => {
    const table = fileTable([' u+4e00-4e01 ,\tU+1F600-1F64F', 'U+FFF0-1000F']);
    expect([0x4e00, 0x4e01, 0x4e02, 0xfff0, 0xffff].map((code) => table[code])).toEqual([1, 1, 0, 2, 2]);
  });

  it('leaves out the characters of the interface face', () => {
    const table = fileTable(RANGES, 'U+4E01-4E02, U+7BA1');
    expect([0x4e00, 0x4e01, 0x4e02, 0x7ba1, 0x9053].map((code) => table[code])).toEqual([1, 0, 0, 0, 3]);
  });

  it('declares each file a text needs once, and nothing for Latin text or the interface face', () => {
    const declared: number[] = [];
    const faces = createChineseFaces([...RANGES, 'U+2014,U+2026'], 'U+2000-206F', (file) => declared.push(file));
    faces.see('Plain text, café, naïve — and so on…');
    expect(declared).toEqual([]);
    faces.see('数据 — 一丁');
    faces.see('数据管道');
    expect(declared).toEqual([1, 0, 2]);
  });

  it('has the shipped list cut alike in every weight, with the characters of the demo folder in it', () => {
    expect(Object.keys(shipped.files).sort()).toEqual(['400', '500', '600']);
    for (const urls of Object.values(shipped.files)) expect(urls).toHaveLength(shipped.ranges.length);
    const table = fileTable(shipped.ranges, shipped.interfaceRanges);
    for (const character of '数据管道已安装连接') expect(table[character.charCodeAt(0)]).toBeGreaterThan(0);
    // The interface face draws Latin text and its punctuation.
    for (const character of 'Aé…—') expect(table[character.charCodeAt(0)]).toBe(0);
  });
});

describe('watching the text of a document for Chinese characters', () => {
  let root: HTMLElement;
  let seen: string[];
  let stop: () => void;
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  beforeEach(() => {
    root = document.createElement('div');
    root.innerHTML = '<p>Agents <b>数据</b></p>';
    document.body.append(root);
    seen = [];
    stop = watchChineseText(root, { see: (text) => seen.push(text) });
  });

  afterEach(() => {
    stop();
    root.remove();
  });

  it('reads the text already there', () => {
    expect(seen.join('')).toContain('数据');
  });

  it('reads nodes added later, text changed later and field values', async () => {
    const added = document.createElement('span');
    added.textContent = '管道';
    root.append(added);
    await settle();
    expect(seen.join('|')).toContain('管道');

    (added.firstChild as Text).data = '连接';
    await settle();
    expect(seen.join('|')).toContain('连接');

    const field = document.createElement('input');
    root.append(field);
    await settle();
    field.value = '修复';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    expect(seen.join('|')).toContain('修复');

    // A value set by a redraw, with no event of its own, is read with the redraw's next change.
    field.value = '诊断';
    root.append(document.createElement('i'));
    await settle();
    expect(seen.join('|')).toContain('诊断');
  });

  it('reads nothing once stopped', async () => {
    stop();
    const before = seen.length;
    root.append('后来');
    await settle();
    expect(seen).toHaveLength(before);
  });
});
