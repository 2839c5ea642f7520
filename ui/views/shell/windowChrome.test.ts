import { installFakeBridge, uninstallFakeBridge } from '../../tests/fakeBridge';
import { followTheme, chooseTheme, resolveTheme } from '../theme';
import { installDragRegions, installScrollMarker, SCROLL_MARK_MS } from './windowChrome';

describe('scroll marker', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('marks what scrolls and clears the mark 800 ms after its last scroll', () => {
    const stop = installScrollMarker(document);
    const list = document.createElement('div');
    document.body.appendChild(list);
    list.dispatchEvent(new Event('scroll'));
    expect(list.classList.contains('is-scrolling')).toBe(true);
    vi.advanceTimersByTime(SCROLL_MARK_MS - 100);
    list.dispatchEvent(new Event('scroll'));
    vi.advanceTimersByTime(SCROLL_MARK_MS - 1);
    expect(list.classList.contains('is-scrolling')).toBe(true);
    vi.advanceTimersByTime(1);
    expect(list.classList.contains('is-scrolling')).toBe(false);
    // A scroll of the document itself marks the document element.
    document.dispatchEvent(new Event('scroll'));
    expect(document.documentElement.classList.contains('is-scrolling')).toBe(true);
    stop();
    list.remove();
  });
});

describe('drag regions', () => {
  afterEach(() => uninstallFakeBridge());

  it('moves the window from a drag region but not from a control inside it', async () => {
    const fake = installFakeBridge();
    const stop = installDragRegions(document);
    document.body.innerHTML = '<header data-drag-region><h1>Codex</h1><button>Open</button><div class="menu-anchor"><span>more</span></div></header><main>page</main>';
    const press = (selector: string) =>
      document.querySelector(selector)?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
    press('h1');
    press('button');
    press('.menu-anchor span');
    press('main');
    document.querySelector('h1')?.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    await fake.settled();
    expect(fake.callsOf('fx:window.start_drag')).toHaveLength(1);
    expect(fake.callsOf('fx:window.toggle_maximize')).toHaveLength(1);
    stop();
    document.body.innerHTML = '';
  });
});

describe('theme', () => {
  it.each([
    ['system', false, 'light'],
    ['system', true, 'dark'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
  ] as const)('%s with a dark system %s is %s', (choice, dark, theme) => {
    expect(resolveTheme(choice, dark)).toBe(theme);
  });

  it('follows a choice stored by the other window, and a cleared storage', () => {
    const root = document.createElement('html');
    const stop = followTheme(root);
    expect(root.dataset['theme']).toBe('light');
    localStorage.setItem('qor.theme', 'dark');
    window.dispatchEvent(new StorageEvent('storage', { key: 'qor.theme', newValue: 'dark' }));
    expect(root.dataset['theme']).toBe('dark');
    localStorage.clear();
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    expect(root.dataset['theme']).toBe('light');
    stop();
  });

  it('stores a choice and forgets it for system', () => {
    const root = document.createElement('html');
    chooseTheme('dark', root);
    expect(localStorage.getItem('qor.theme')).toBe('dark');
    expect(root.dataset['theme']).toBe('dark');
    chooseTheme('system', root);
    expect(localStorage.getItem('qor.theme')).toBeNull();
    expect(root.dataset['theme']).toBe('light');
  });
});
