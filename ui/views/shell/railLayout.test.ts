import { initialRailLayout, isCollapsed, railTransition, readRailPreference, rememberRailPreference, RAIL_KEY, type RailLayout } from './railLayout';
import { railShortcutLabel, shortcutAction, type KeyPress } from './shortcuts';

const resize = (layout: RailLayout, width: number | null) => railTransition(layout, { type: 'resized', width });
const toggle = (layout: RailLayout) => railTransition(layout, { type: 'toggled' });

describe('rail layout', () => {
  it('starts collapsed in a 959 px window whatever the preference, and forgets the narrow choice on leaving', () => {
    let layout = initialRailLayout('expanded', 959);
    expect(isCollapsed(layout)).toBe(true);
    layout = toggle(layout);
    expect(isCollapsed(layout)).toBe(false);
    expect(layout.preference).toBe('expanded');
    layout = resize(layout, 960);
    expect(isCollapsed(layout)).toBe(false);
    expect(layout.override).toBeNull();
    layout = resize(layout, 900);
    expect(isCollapsed(layout)).toBe(true);
  });

  it('toggles the preference in a wide window, and shows it again after a narrow spell', () => {
    let layout = initialRailLayout('expanded', 1400);
    layout = toggle(layout);
    expect(layout.preference).toBe('collapsed');
    layout = resize(layout, 800);
    layout = toggle(layout);
    expect(isCollapsed(layout)).toBe(false);
    expect(layout.preference).toBe('collapsed');
    layout = resize(layout, 1200);
    expect(isCollapsed(layout)).toBe(true);
  });

  it('changes nothing when a resize stays on the same side of 960', () => {
    const layout = toggle(initialRailLayout('collapsed', 700));
    expect(resize(layout, 950)).toBe(layout);
    // An unknown width counts as wide.
    expect(initialRailLayout('expanded', null).narrow).toBe(false);
  });

  it.each([
    ['collapsed', 'collapsed'],
    ['expanded', 'expanded'],
    ['sideways', 'expanded'],
    [null, 'expanded'],
  ])('reads a stored %j as %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem(RAIL_KEY, stored);
    expect(readRailPreference()).toBe(expected);
  });

  it('reports a refused write on the console only', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    rememberRailPreference('collapsed', {
      setItem: () => {
        throw new Error('quota');
      },
    });
    expect(error).toHaveBeenCalledWith('rail: could not remember the layout', expect.any(Error));
    error.mockRestore();
  });
});

describe('shortcuts', () => {
  const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
    key,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ctrlKey: false,
    ...mods,
  });
  const closed = { settingsOpen: false, overlayOpen: false };
  const open = { settingsOpen: true, overlayOpen: false };

  it.each([
    ['⌘\\ on macOS toggles the rail', press('\\', { metaKey: true }), 'macos', closed, 'toggle-rail'],
    ['Ctrl+\\ on Windows toggles the rail', press('\\', { ctrlKey: true }), 'windows', closed, 'toggle-rail'],
    ['Ctrl+\\ on Linux toggles the rail', press('\\', { ctrlKey: true }), 'linux', closed, 'toggle-rail'],
    ['Super+\\ on Linux does nothing', press('\\', { metaKey: true }), 'linux', closed, null],
    ['Ctrl+Super+\\ on Linux does nothing', press('\\', { metaKey: true, ctrlKey: true }), 'linux', closed, null],
    ['Ctrl+Shift+\\ on Linux does nothing', press('\\', { ctrlKey: true, shiftKey: true }), 'linux', closed, null],
    ['Escape on Linux closes open settings', press('Escape'), 'linux', open, 'close-settings'],
    ['⌘⇧\\ does nothing', press('\\', { metaKey: true, shiftKey: true }), 'macos', closed, null],
    ['⌥⌘\\ does nothing', press('\\', { metaKey: true, altKey: true }), 'macos', closed, null],
    ['Ctrl+⌘\\ does nothing', press('\\', { metaKey: true, ctrlKey: true }), 'macos', closed, null],
    ['Ctrl+\\ on macOS does nothing', press('\\', { ctrlKey: true }), 'macos', closed, null],
    ['⌘K does nothing', press('k', { metaKey: true }), 'macos', closed, null],
    ['Escape closes open settings', press('Escape'), 'macos', open, 'close-settings'],
    ['Escape with settings closed does nothing', press('Escape'), 'macos', closed, null],
    ['Escape leaves an open overlay its own key', press('Escape'), 'macos', { settingsOpen: true, overlayOpen: true }, null],
    ['⌘Escape does nothing', press('Escape', { metaKey: true }), 'macos', open, null],
  ] as const)('%s', (_name, key, platform, context, expected) => {
    expect(shortcutAction(key, { platform, ...context })).toBe(expected);
  });

  it('names the shortcut per platform', () => {
    expect(railShortcutLabel('macos')).toBe('⌘\\');
    expect(railShortcutLabel('windows')).toBe('Ctrl+\\');
    expect(railShortcutLabel('linux')).toBe('Ctrl+\\');
  });
});
