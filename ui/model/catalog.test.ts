import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  catalogs,
  createTranslator,
  currentLanguage,
  fill,
  languageChanged,
  languageFromLocale,
  markDocument,
  ownTexts,
  pickLanguage,
  pluralKey,
  readLanguagePreference,
  setLanguagePreference,
  linuxOverrides,
  modifierOf,
  windowsOverrides,
  type Language,
  type Table,
} from './catalog';
import fixedTexts from './catalog/reference/fixed-texts.json';
import windowsFixedTexts from './catalog/reference/windows-fixed-texts.json';
import { hostPlatform } from '../client/bridge';
import { createFakeBridge } from '../tests/fakeBridge';

const here = dirname(fileURLToPath(import.meta.url));
const catalogKeys = readFileSync(join(here, 'catalog', 'reference', 'keys.txt'), 'utf8')
  .split('\n')
  .map((line) => line.trim())
  .filter((line) => line !== '');

// The placeholder names that callers pass; a text naming anything else would show raw braces.
const KNOWN_PLACEHOLDERS = new Set(
  ('amount applies channel code command connect count date days detail failed field file files first h hint host ' +
    'index key label latest line m megabytes message minutes model models n name names owned path percent project ' +
    'query reason received route seconds speed tested time tool total value version wanted when written').split(' '),
);

function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((match) => match[1] ?? ''))].sort();
}

const languages: Language[] = ['en', 'zh'];

describe('catalog tables', () => {
  it("hold every catalog key in catalog order, then the program's own additions, the same in both languages", () => {
    expect(catalogKeys).toHaveLength(767);
    for (const language of languages) expect(Object.keys(catalogs[language]).slice(0, catalogKeys.length)).toEqual(catalogKeys);
    expect(Object.keys(catalogs.zh)).toEqual(Object.keys(catalogs.en));
  });

  it('give every key a non-empty text with the same known placeholders in both languages', () => {
    for (const key of Object.keys(catalogs.en)) {
      const en = catalogs.en[key] ?? '';
      const zh = catalogs.zh[key] ?? '';
      expect(en.trim(), key).not.toBe('');
      expect(zh.trim(), key).not.toBe('');
      expect(placeholders(zh), key).toEqual(placeholders(en));
      for (const name of placeholders(en)) expect(KNOWN_PLACEHOLDERS.has(name), `${key}: {${name}}`).toBe(true);
    }
  });

  it('use the fixed texts exactly as they stand', () => {
    const fixed = fixedTexts as Record<string, { en: string; zh: string }>;
    expect(Object.keys(fixed).length).toBeGreaterThan(100);
    for (const [key, text] of Object.entries(fixed)) {
      expect(catalogs.en[key], key).toBe(text.en);
      expect(catalogs.zh[key], key).toBe(text.zh);
    }
  });

  it('have both plural forms for every counted message', () => {
    const bases = [
      'main.delete.action',
      'main.delete.dialog.title',
      'main.delete.dialog.confirm',
      'main.delete.dialog.folder',
      'main.delete.toast.deleted',
      'main.delete.toast.partial',
      'main.delete.failed',
    ];
    for (const base of bases) {
      for (const count of [1, 2]) expect(catalogs.en[pluralKey(base, count)], `${base} ${count}`).toBeDefined();
    }
    expect(catalogs.en['models.speed.tested.one']).toBeDefined();
    expect(catalogs.en['models.speed.tested.many']).toBeDefined();
  });
});

describe('Windows overrides', () => {
  const fixed = windowsFixedTexts as Record<string, { en: string | null; zh: string }>;

  it('cover the twelve keys, each a catalog key, with matching placeholders', () => {
    for (const language of languages) {
      expect(Object.keys(windowsOverrides[language]).sort()).toEqual(Object.keys(fixed).sort());
    }
    expect(Object.keys(fixed)).toHaveLength(12);
    for (const key of Object.keys(fixed)) {
      expect(catalogKeys, key).toContain(key);
      expect(placeholders(windowsOverrides.zh[key] ?? ''), key).toEqual(placeholders(windowsOverrides.en[key] ?? ''));
    }
  });

  it('use the fixed texts exactly, and name the Command Prompt where the English is described', () => {
    for (const [key, text] of Object.entries(fixed)) {
      expect(windowsOverrides.zh[key], key).toBe(text.zh);
      if (text.en !== null) expect(windowsOverrides.en[key], key).toBe(text.en);
    }
    expect(windowsOverrides.en['settings.terminal.detail']).toMatch(/Command Prompt.*Windows/);
  });

  it('quote the open-in-terminal label by its own name on both platforms', () => {
    for (const tables of [catalogs, windowsOverrides]) {
      expect(tables.en['settings.terminal.detail']).toContain(`“${catalogs.en['main.action.openShort']}”`);
      expect(tables.zh['settings.terminal.detail']).toContain(`「${catalogs.zh['main.action.openShort']}」`);
    }
  });

  it('differ from the macOS texts they replace', () => {
    for (const language of languages) {
      const overrides: Table = windowsOverrides[language];
      for (const key of Object.keys(overrides)) expect(overrides[key], key).not.toBe(catalogs[language][key]);
    }
  });
});

describe('translate', () => {
  const en = createTranslator('en', 'macos');

  it('fills named placeholders and leaves the unnamed ones as they are', () => {
    expect(en('error.timeout')).toBe('Timed out: the operation did not finish within {seconds} seconds.');
    expect(en('error.timeout', { seconds: 30 })).toBe('Timed out: the operation did not finish within 30 seconds.');
    expect(en('error.qor', { message: 'Boom', unused: 'x' })).toBe('Boom ({code})');
    expect(createTranslator('zh', 'macos')('error.qor', { message: '出错', code: 'E1' })).toBe('出错（E1）');
  });

  it.each([
    ['zero and false are written', '{a}/{b}', { a: 0, b: false }, '0/false'],
    ['an undefined value leaves the placeholder', '{a}-{b}', { a: 'x', b: undefined }, 'x-{b}'],
    ['a value holding braces is not filled again', '{a} {b}', { a: '{b}', b: 'B' }, '{b} B'],
    ['the same placeholder twice is filled twice', '{a}{a}', { a: 'z' }, 'zz'],
    ['braces around other characters are left alone', '{a b} {}', { 'a b': 'no' }, '{a b} {}'],
  ])('%s', (_name, text, params, expected) => {
    expect(fill(text, params)).toBe(expected);
  });

  it('consults the Windows overrides first on Windows only', () => {
    expect(createTranslator('en', 'windows')('main.more.reveal')).toBe('Show config in File Explorer');
    expect(en('main.more.reveal')).toBe('Show config in Finder');
    expect(createTranslator('zh', 'windows')('settings.terminal.value')).toBe('命令提示符');
    expect(createTranslator('en', 'windows')('action.retry')).toBe('Retry');
  });

  it('shows an unknown key as itself', () => {
    expect(en('no.such.key', { name: 'x' })).toBe('no.such.key');
  });

  it("lists every text a language's translator can give on a platform", () => {
    for (const [language, on] of [['zh', 'windows'], ['en', 'linux'], ['zh', 'macos']] as const) {
      const texts = new Set(ownTexts(language, on));
      const translateOn = createTranslator(language, on);
      for (const key of Object.keys(catalogs[language])) expect(texts.has(translateOn(key))).toBe(true);
    }
    expect(ownTexts('zh', 'windows')).toContain('命令提示符');
  });
});

describe('pluralKey', () => {
  it.each([
    [1, 'main.delete.action.one'],
    [0, 'main.delete.action.other'],
    [2, 'main.delete.action.other'],
    [1.5, 'main.delete.action.other'],
    [-1, 'main.delete.action.other'],
  ])('count %s gives %s', (count, key) => {
    expect(pluralKey('main.delete.action', count)).toBe(key);
  });
});

// A web view may refuse local storage outright; every call then throws.
function refuseStorage(): void {
  const refuse = (): never => {
    throw new DOMException('denied', 'SecurityError');
  };
  vi.stubGlobal('localStorage', { getItem: refuse, setItem: refuse, removeItem: refuse, clear: refuse });
}

describe('language choice', () => {
  it.each([
    ['zh', 'zh'],
    ['zh-CN', 'zh'],
    ['zh_TW', 'zh'],
    ['zh.UTF-8', 'zh'],
    ['zh@pinyin', 'zh'],
    ['ZH-hk', 'zh'],
    ['  zh-CN ', 'zh'],
    ['zh-Hant-TW', 'zh'],
    ['zho', 'en'],
    ['en-ZH', 'en'],
    ['zh ', 'zh'],
    ['z', 'en'],
    ['en-US', 'en'],
    ['', 'en'],
    [undefined, 'en'],
    [null, 'en'],
  ])('system language %j chooses %s', (locale, language) => {
    expect(languageFromLocale(locale)).toBe(language);
  });

  it('follows a stored choice over the system language', () => {
    expect(pickLanguage('zh', 'en-US')).toBe('zh');
    expect(pickLanguage('en', 'zh-CN')).toBe('en');
    expect(pickLanguage('system', 'zh-CN')).toBe('zh');
  });

  it.each([
    ['zh', 'zh'],
    ['en', 'en'],
    ['system', 'system'],
    ['ZH', 'system'],
    ['fr', 'system'],
    ['', 'system'],
  ])('a stored %j reads as %s', (stored, choice) => {
    localStorage.setItem('qor.language', stored);
    expect(readLanguagePreference()).toBe(choice);
  });

  it('reads as system when nothing is stored or storage is refused', () => {
    expect(readLanguagePreference()).toBe('system');
    localStorage.setItem('qor.language', 'zh');
    refuseStorage();
    try {
      expect(readLanguagePreference()).toBe('system');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('language preference', () => {
  const other: Language = currentLanguage === 'zh' ? 'en' : 'zh';

  it('stores a language, forgets it for system, and reloads each time', () => {
    const reload = vi.fn();
    setLanguagePreference(other, reload);
    expect(localStorage.getItem('qor.language')).toBe(other);
    expect(reload).toHaveBeenCalledTimes(1);
    setLanguagePreference('system', reload);
    expect(localStorage.getItem('qor.language')).toBeNull();
    expect(reload).toHaveBeenCalledTimes(2);
  });

  it('still reloads when storage refuses the write', () => {
    const reload = vi.fn();
    refuseStorage();
    try {
      expect(() => setLanguagePreference(other, reload)).not.toThrow();
      expect(() => setLanguagePreference('system', reload)).not.toThrow();
    } finally {
      vi.unstubAllGlobals();
    }
    expect(reload).toHaveBeenCalledTimes(2);
    expect(localStorage.getItem('qor.language')).toBeNull();
  });

  it('tells whether the language chosen now differs from the one the page loaded with', () => {
    expect(languageChanged()).toBe(false);
    localStorage.setItem('qor.language', other);
    expect(languageChanged()).toBe(true);
    localStorage.setItem('qor.language', currentLanguage);
    expect(languageChanged()).toBe(false);
  });
});

describe('platform', () => {
  afterEach(() => {
    delete window.__QOR_BRIDGE__;
    vi.unstubAllGlobals();
  });

  it.each(['macos', 'windows', 'linux'] as const)('is what the host tells: %s', (told) => {
    createFakeBridge({ platform: told }).install();
    expect(hostPlatform()).toBe(told);
  });

  it('never reads the user agent', () => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)' });
    createFakeBridge({ platform: 'linux' }).install();
    expect(hostPlatform()).toBe('linux');
  });

  it.each([
    ['no host at all', undefined],
    ['a host that names nothing', null],
    ['a host that names an unknown system', 'haiku'],
    ['a host that names it in capitals', 'LINUX'],
  ])('falls back to macOS with %s', (_name, told) => {
    if (told !== undefined) window.__QOR_BRIDGE__ = { ...createFakeBridge(), platform: told as never };
    expect(hostPlatform()).toBe('macos');
  });

  it.each([
    ['macos', 'meta'],
    ['windows', 'ctrl'],
    ['linux', 'ctrl'],
  ] as const)('on %s the modifier is %s', (on, modifier) => {
    expect(modifierOf(on)).toBe(modifier);
  });

  it('is written with the language to the document root', () => {
    const root = document.createElement('html');
    markDocument(root);
    expect(root.getAttribute('data-platform')).toMatch(/^(macos|windows|linux)$/);
    expect(root.getAttribute('lang')).toBe(currentLanguage);
  });
});

describe('Linux forms', () => {
  // Words of the other systems that a Linux text must not carry.
  const FOREIGN = /Finder|访达|File Explorer|资源管理器|⌘|macOS|Windows|Command Prompt|命令提示符|废纸篓|Applications|应用程序/;
  const keys = Object.keys(linuxOverrides.en);

  it('cover the same catalog keys in both languages, with the placeholders of the texts they replace', () => {
    expect(Object.keys(linuxOverrides.zh).sort()).toEqual([...keys].sort());
    for (const key of keys) {
      expect(catalogKeys, key).toContain(key);
      for (const language of languages) {
        expect(placeholders(linuxOverrides[language][key] ?? ''), `${language} ${key}`).toEqual(placeholders(catalogs[language][key] ?? ''));
      }
    }
  });

  it('replace every text that names another system, in both languages', () => {
    for (const language of languages) {
      for (const [key, text] of Object.entries(catalogs[language])) {
        if (key === 'error.uninstall.denied') continue; // names Windows as an aside for its users, true everywhere
        if (!FOREIGN.test(text)) continue;
        expect(linuxOverrides[language][key], `${language} ${key}: ${text}`).toBeDefined();
      }
      for (const [key, text] of Object.entries(linuxOverrides[language])) expect(text, `${language} ${key}`).not.toMatch(FOREIGN);
    }
  });

  it('name the file manager, the terminal and Ctrl shortcuts in both languages', () => {
    const en = createTranslator('en', 'linux');
    const zh = createTranslator('zh', 'linux');
    expect(en('main.more.reveal')).toBe('Show config in file manager');
    expect(zh('main.more.reveal')).toBe('在文件管理器中显示配置');
    expect(en('main.toast.revealFailed')).toBe('Could not show this file in the file manager');
    expect(zh('main.toast.revealFailed')).toBe('无法在文件管理器中显示该文件');
    expect(en('settings.terminal.detail')).toContain(`“${catalogs.en['main.action.openShort']}”`);
    expect(zh('settings.terminal.detail')).toContain(`「${catalogs.zh['main.action.openShort']}」`);
    expect(en('rail.settings.hint')).toBe('Settings (Ctrl+,)');
    expect(zh('main.dialog.switch.app.body')).toContain('Ctrl+Q');
    // Keys without a Linux form read the catalog.
    expect(en('action.retry')).toBe('Retry');
    expect(createTranslator('en', 'linux')('main.more.reveal')).not.toBe(createTranslator('en', 'windows')('main.more.reveal'));
  });
});
