import { setLogSink } from '../model/problems';
import { createChineseFaces, fileOf, parseChineseFaces, watchText, type ChineseFace } from './fonts';

// Two files of the Chinese face in two weights, written as the build writes the sheet, plus rules
// the reader must pass over.
const SHEET = `/* generated */
@font-face{font-family:MiSans;font-style:normal;font-weight:400;font-display:swap;src:url("./assets/A-400.woff2") format("woff2");unicode-range:U+4e00-4e0f,U+2026}
@font-face{font-family:MiSans;font-style:normal;font-weight:600;font-display:swap;src:url(./assets/A-600.woff2) format("woff2");unicode-range:U+4e00-4e0f,U+2026}
@font-face{font-family:MiSans;font-style:normal;font-weight:400;font-display:swap;src:url('./assets/B-400.woff2') format("woff2");unicode-range:U+4E10, U+51??, U+1F600-1F64F}
@font-face{font-family:MiSans;font-style:normal;font-weight:600;font-display:swap;src:url(./assets/B-600.woff2) format("woff2");unicode-range:U+4E10, U+51??, U+1F600-1F64F}
@font-face{font-family:MiSans;font-weight:400;src:url(./assets/C.woff2)}
@font-face{font-family:MiSans;font-weight:400;unicode-range:U+3000}
`;

describe('the Chinese face sheet', () => {
  const table = parseChineseFaces(SHEET);

  it('groups the weights of a file and keeps each rule source and range', () => {
    expect(table.faces.map((faces) => faces.map((face) => face.url))).toEqual([
      ['./assets/A-400.woff2', './assets/A-600.woff2'],
      ['./assets/B-400.woff2', './assets/B-600.woff2'],
    ]);
    expect(table.faces[1]![1]).toEqual({ weight: '600', url: './assets/B-600.woff2', range: 'U+4E10, U+51??, U+1F600-1F64F' });
  });

  it.each([
    ['the first of a range', 0x4e00, 0],
    ['the last of a range', 0x4e0f, 0],
    ['a single character', 0x2026, 0],
    ['a single character written in capitals', 0x4e10, 1],
    ['the start of a wildcard range', 0x5100, 1],
    ['the end of a wildcard range', 0x51ff, 1],
    ['beyond the basic plane', 0x1f60a, 1],
    ['a gap between ranges', 0x4e11, -1],
    ['before every range', 0x41, -1],
    ['after every range', 0x1f650, -1],
    ['a rule without a range', 0x3000, -1],
  ])('finds the file of %s', (_, code, file) => {
    expect(fileOf(table, code)).toBe(file);
  });
});

describe('declaring the Chinese faces as text needs them', () => {
  function setup(load = () => Promise.resolve(parseChineseFaces(SHEET))) {
    const declared: ChineseFace[] = [];
    const loads = vi.fn(load);
    const faces = createChineseFaces({ load: loads, declare: (face) => declared.push(face) });
    return { faces, declared, loads, urls: () => declared.map((face) => face.url) };
  }

  it('reads nothing for Latin text', async () => {
    const { faces, loads, declared } = setup();
    faces.note('Claude Code · connected, 3 settings, café ±½');
    faces.note('');
    faces.note(null);
    await Promise.resolve();
    expect(loads).not.toHaveBeenCalled();
    expect(declared).toEqual([]);
  });

  it('declares every weight of the files drawing new characters, once, after reading the sheet once', async () => {
    const { faces, loads, urls } = setup();
    faces.note('项目 一');
    faces.note('丁😀');
    expect(urls()).toEqual([]);
    await vi.waitFor(() => expect(urls()).toEqual(['./assets/A-400.woff2', './assets/A-600.woff2', './assets/B-400.woff2', './assets/B-600.woff2']));
    faces.note('一丁…');
    expect(loads).toHaveBeenCalledTimes(1);
    expect(faces.declaredFiles()).toBe(2);
  });

  it('declares at once once the sheet is in, and nothing for characters no file draws', async () => {
    const { faces, urls } = setup();
    faces.note('\u2192');
    await vi.waitFor(() => expect(faces.declaredFiles()).toBe(0));
    faces.note('丁');
    await vi.waitFor(() => expect(urls()).toEqual(['./assets/A-400.woff2', './assets/A-600.woff2']));
  });

  it('logs a failed read and tries again with the next text needing it', async () => {
    const problems: string[] = [];
    setLogSink((line) => problems.push(line));
    let fail = true;
    const { faces, loads, urls } = setup(() => (fail ? Promise.reject(new Error('404')) : Promise.resolve(parseChineseFaces(SHEET))));
    faces.note('一');
    await vi.waitFor(() => expect(problems.join('\n')).toContain('fonts: reading the Chinese faces failed'));
    fail = false;
    faces.note('一');
    await vi.waitFor(() => expect(urls()).toEqual(['./assets/A-400.woff2', './assets/A-600.woff2']));
    expect(loads).toHaveBeenCalledTimes(2);
    setLogSink(null);
  });

  it('gives up on a sheet that cannot be read after three tries', async () => {
    setLogSink(() => undefined);
    const { faces, loads } = setup(() => Promise.reject(new Error('404')));
    for (const text of ['一', '丁', '七', '万']) {
      faces.note(text);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    expect(loads).toHaveBeenCalledTimes(3);
    setLogSink(null);
  });
});

describe('following the page text', () => {
  it('hands over the text already there, text added or changed later, typed values and placeholders', async () => {
    const root = document.createElement('div');
    root.innerHTML = '<p>已有</p><input value="值">';
    document.body.append(root);
    const seen: string[] = [];
    const stop = watchText(root, (text) => {
      if (text) seen.push(text);
    });
    expect(seen.join('|')).toContain('已有');
    expect(seen).toContain('值');

    const added = document.createElement('li');
    added.innerHTML = '<span>新的</span><textarea placeholder="提示"></textarea>';
    root.append(added);
    root.querySelector('p')!.firstChild!.textContent = '改了';
    await vi.waitFor(() => expect(seen).toEqual(expect.arrayContaining(['新的', '提示', '改了'])));

    const input = root.querySelector('input')!;
    input.value = '输入';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    expect(seen).toContain('输入');

    stop();
    root.append('之后');
    input.value = '停了';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(seen.join('|')).not.toMatch(/之后|停了/);
    root.remove();
  });
});
