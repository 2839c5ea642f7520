import { render } from '@testing-library/preact';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import { toolApi } from '../../client/toolApi';
import { installFakeBridge, uninstallFakeBridge } from '../../tests/fakeBridge';
import type { Platform } from '../../client/bridge';
import { createLogBook } from '../install/logBook';
import { prepareBootScreen, type BootTexts } from './bootScreen';
import { MainShell } from './mainShell';

// The loading screen as index.html writes it, before its inline script has run.
const page = readFileSync(join(__dirname, '..', '..', 'assets', 'index.html'), 'utf8');
const markup = /<div id="root">([\s\S]*?)<\/div>\n<script>/.exec(page)?.[1] ?? '';

const TEXTS: BootTexts = {
  en: { macos: 'Loading status', windows: 'Loading status (windows)', linux: 'Loading status (linux)' },
  zh: { macos: '正在读取状态', windows: '正在读取状态 (windows)', linux: '正在读取状态 (linux)' },
};

function screenInDocument(): HTMLElement {
  document.body.innerHTML = `<div id="root">${markup}</div>`;
  return document.getElementById('root') as HTMLElement;
}

function systemScheme(dark: boolean) {
  return vi.spyOn(window, 'matchMedia').mockImplementation(
    (query: string) => ({ matches: dark && query.includes('dark'), media: query }) as MediaQueryList,
  );
}

afterEach(() => {
  uninstallFakeBridge();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
  delete document.documentElement.dataset['theme'];
  delete document.documentElement.dataset['platform'];
});

describe('loading screen in the page markup', () => {
  it('is there, with an empty caption for the script before app.js to fill', () => {
    const root = screenInDocument();
    expect(root.querySelector('.root-screen .screen--centered .spinner--large')).not.toBeNull();
    expect(root.querySelector('[role="status"]')?.textContent).toBe('');
  });

  it.each([
    // stored language, system locale, platform, stored theme, system dark -> language, caption, theme
    [null, 'en-US', 'macos', null, false, 'en', 'Loading status', 'light'],
    [null, 'zh-CN', 'linux', null, true, 'zh', '正在读取状态 (linux)', 'dark'],
    ['en', 'zh_TW', 'windows', 'light', true, 'en', 'Loading status (windows)', 'light'],
    ['zh', 'en-GB', 'linux', 'dark', false, 'zh', '正在读取状态 (linux)', 'dark'],
    ['fr', 'en-US', 'linux', 'purple', false, 'en', 'Loading status (linux)', 'light'],
  ] as const)(
    'language %s on %s, %s, theme %s (system dark %s): %s, "%s", %s',
    (storedLanguage, locale, platform, storedTheme, dark, language, caption, theme) => {
      installFakeBridge({ label: 'main', platform: platform as Platform });
      if (storedLanguage) localStorage.setItem('qor.language', storedLanguage);
      if (storedTheme) localStorage.setItem('qor.theme', storedTheme);
      vi.spyOn(navigator, 'language', 'get').mockReturnValue(locale);
      systemScheme(dark);
      const root = screenInDocument();
      prepareBootScreen(TEXTS);
      const html = document.documentElement;
      expect(html.lang).toBe(language);
      expect(html.dataset['platform']).toBe(platform);
      expect(html.dataset['theme']).toBe(theme);
      expect(root.querySelector('[role="status"]')?.textContent).toBe(caption);
    },
  );

  it('falls back to the system when the storage refuses to be read', () => {
    installFakeBridge({ label: 'main', platform: 'linux' });
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('zh-Hans');
    systemScheme(true);
    const root = screenInDocument();
    prepareBootScreen(TEXTS);
    expect(document.documentElement.lang).toBe('zh');
    expect(document.documentElement.dataset['theme']).toBe('dark');
    expect(root.querySelector('[role="status"]')?.textContent).toBe('正在读取状态 (linux)');
  });

  it('is taken away in the popover, which draws a waiting block of its own', () => {
    installFakeBridge({ label: 'popover', platform: 'linux' });
    const root = screenInDocument();
    prepareBootScreen(TEXTS);
    expect(root.childElementCount).toBe(0);
  });

  it('is what the main shell draws while the overview loads', () => {
    installFakeBridge({ label: 'main', platform: 'macos' });
    const root = screenInDocument();
    prepareBootScreen(TEXTS);
    const written = root.innerHTML;
    document.body.innerHTML = '';
    const app = createApp({ tool: toolApi }, createAgentActions);
    const view = render(<MainShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} />);
    expect(view.container.querySelector('.root-screen')?.outerHTML).toBe(written);
  });
});
