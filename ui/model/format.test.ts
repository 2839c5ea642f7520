import {
  fileName,
  formatDollars,
  formatDuration,
  formatMoney,
  formatRate,
  formatWholeDollars,
  lastSegment,
  relativeTime,
  shortenHome,
  toolPath,
  truncate,
} from './format';

describe('money', () => {
  it.each([
    [0, '$0.00'],
    [0.5, '$0.50'],
    [1234.5, '$1,234.50'],
    [1234567.891, '$1,234,567.89'],
    [-3.2, '-$3.20'],
  ])('formatMoney(%s) is %s', (amount, text) => {
    expect(formatMoney(amount)).toBe(text);
  });

  it.each([
    [12.99, '$12'],
    [0.99, '$0'],
    [1234.9, '$1,234'],
    [-0.5, '-$1'],
    [-0, '$0'],
  ])('formatWholeDollars(%s) rounds down to %s', (amount, text) => {
    expect(formatWholeDollars(amount)).toBe(text);
  });

  it.each<[number, 0 | 2, string]>([
    [1.005, 2, '$1.01'],
    [0.125, 2, '$0.13'],
    [0.994, 2, '$0.99'],
    [999.995, 2, '$1,000.00'],
    [9.5, 0, '$10'],
    [-0.001, 2, '-$0.00'],
    [-0, 0, '-$0'],
    [123456789012, 2, '$123,456,789,012.00'],
  ])('formatDollars(%s, %s) is %s', (amount, digits, text) => {
    expect(formatDollars(amount, digits)).toBe(text);
  });

  it("writes every amount as Intl's en-US currency form does", () => {
    const intl = [0, 2].map((digits) => new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', minimumFractionDigits: digits, maximumFractionDigits: digits }));
    // Halves and near-halves at every size, tiny and huge amounts, and the values Intl alone handles.
    let seed = 7;
    const random = () => {
      seed = (seed * 16807) % 2147483647;
      return seed / 2147483647;
    };
    const amounts = [NaN, Infinity, -Infinity, 1e-7, -2.5e-9, 1e21, 9.999e22, Number.MAX_SAFE_INTEGER, 0.0049999, 0.005, 0.015, 2.675, 1e20 + 0.5];
    for (let i = 0; i < 3000; i += 1) {
      const scale = 10 ** Math.floor(random() * 14 - 3);
      amounts.push((random() - 0.3) * scale, Math.round(random() * 100_000) / 1000, Math.round(random() * 10_000) / 200);
    }
    for (const amount of amounts) {
      expect([formatDollars(amount, 0), formatDollars(amount, 2)]).toEqual([intl[0]!.format(amount), intl[1]!.format(amount)]);
    }
  });
});

describe('relativeTime', () => {
  const now = 1_700_000_000_000;
  const minute = 60_000;
  const hour = 60 * minute;
  const day = 24 * hour;

  it.each([
    ['a moment ago', 0, 'time.justNow', undefined],
    ['in the future', -5 * minute, 'time.justNow', undefined],
    ['just under a minute', minute - 1, 'time.justNow', undefined],
    ['exactly a minute', minute, 'time.minutes', 1],
    ['just under an hour', hour - 1, 'time.minutes', 59],
    ['exactly an hour', hour, 'time.hours', 1],
    ['just under a day', day - 1, 'time.hours', 23],
    ['exactly a day', day, 'time.yesterday', undefined],
    ['just under two days', 2 * day - 1, 'time.yesterday', undefined],
    ['exactly two days', 2 * day, 'time.days', 2],
    ['ten and a half days', 10.5 * day, 'time.days', 10],
  ])('%s', (_name, difference, key, count) => {
    const message = relativeTime(now - difference, now);
    expect(message.key).toBe(key);
    expect(message.params?.['count']).toBe(count);
  });
});

describe('paths', () => {
  it.each([
    ['/Users/ann/code/app/', 'app'],
    ['C:\\work\\site', 'site'],
    ['a//b', 'b'],
    ['name', 'name'],
    ['/', '/'],
    ['', ''],
    ['/srv/my site\\//', 'my site'],
    ['\\\\', '\\\\'],
  ])('lastSegment(%j) is %j', (path, segment) => {
    expect(lastSegment(path)).toBe(segment);
  });

  it.each([
    ['/Users/ann/.claude/settings.json', 'settings.json'],
    ['C:\\Users\\ann\\.codex\\config.toml', 'config.toml'],
    ['mixed/dir\\file.txt', 'file.txt'],
    ['plain.json', 'plain.json'],
    ['/ends/with/', ''],
  ])('fileName(%j) is %j', (path, name) => {
    expect(fileName(path)).toBe(name);
  });

  it.each([
    ['/Users/ann', '~'],
    ['/Users/ann/', '~/'],
    ['/Users/ann/code/app', '~/code/app'],
    ['/home/bob/.config/x', '~/.config/x'],
    ['/Usersx/ann/code', '/Usersx/ann/code'],
    ['/Users/', '/Users/'],
    ['/opt/Users/ann', '/opt/Users/ann'],
    ['/users/ann', '/users/ann'],
    ['C:\\Users\\ann', '~'],
    ['D:\\Users\\ann\\code', '~\\code'],
    ['C:\\Usersx\\ann', 'C:\\Usersx\\ann'],
    ['C:\\Program Files\\x', 'C:\\Program Files\\x'],
  ])('shortenHome(%j) is %j', (path, shown) => {
    expect(shortenHome(path)).toBe(shown);
  });

  it.each([
    ['/Users/ann', 'macos', '/Users/ann/.qor/app/qor'],
    ['/Users/ann//', 'macos', '/Users/ann/.qor/app/qor'],
    ['~', 'macos', '~/.qor/app/qor'],
    ['C:\\Users\\ann\\', 'windows', 'C:\\Users\\ann\\.qor\\app\\qor.exe'],
    ['~', 'windows', '~\\.qor\\app\\qor.exe'],
  ] as const)('toolPath(%j, %s) is %j', (home, on, path) => {
    expect(toolPath(home, on)).toBe(path);
  });
});

describe('durations and rates', () => {
  it.each([
    [0, '0 ms'],
    [12.4, '12 ms'],
    [999.4, '999 ms'],
    [999.6, '1.0 s'],
    [1000, '1.0 s'],
    [1234, '1.2 s'],
    [61_260, '61.3 s'],
  ])('formatDuration(%s) is %s', (milliseconds, text) => {
    expect(formatDuration(milliseconds)).toBe(text);
  });

  it.each([
    [0, '0.0 tok/s'],
    [9.94, '9.9 tok/s'],
    [10, '10 tok/s'],
    [42.5, '43 tok/s'],
    [1234.4, '1234 tok/s'],
  ])('formatRate(%s) is %s', (rate, text) => {
    expect(formatRate(rate)).toBe(text);
  });
});

describe('truncate', () => {
  it('keeps a text of at most the maximum and cuts a longer one to exactly the maximum', () => {
    const exact = 'x'.repeat(64);
    expect(truncate(exact)).toBe(exact);
    const cut = truncate('y'.repeat(65));
    expect(cut).toBe(`${'y'.repeat(63)}…`);
    expect(cut).toHaveLength(64);
    expect(truncate('abcdefghijk', 10)).toBe('abcdefghi…');
    expect(truncate('', 10)).toBe('');
  });

  it('counts characters, not code units, so a surrogate pair is never split', () => {
    const text = `ab😀cdef`;
    expect(truncate(text, 7)).toBe(text);
    expect(truncate(text, 4)).toBe('ab😀…');
    expect(Array.from(truncate('😀'.repeat(70))).length).toBe(64);
  });
});
