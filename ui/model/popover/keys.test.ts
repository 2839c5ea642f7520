import { keyEffect, type KeyInput } from './keys';

describe('popover keys', () => {
  // count: focusable elements; focused: index with focus, -1 for none.
  it.each<{ key: KeyInput; count: number; focused: number; expanded?: boolean; effect: ReturnType<typeof keyEffect> }>([
    { key: { key: 'ArrowDown' }, count: 3, focused: 0, effect: { type: 'focus', index: 1 } },
    { key: { key: 'ArrowDown' }, count: 3, focused: 2, effect: { type: 'focus', index: 0 } },
    { key: { key: 'ArrowDown' }, count: 3, focused: -1, effect: { type: 'focus', index: 0 } },
    { key: { key: 'ArrowUp' }, count: 3, focused: 0, effect: { type: 'focus', index: 2 } },
    { key: { key: 'ArrowUp' }, count: 3, focused: -1, effect: { type: 'focus', index: 2 } },
    { key: { key: 'Home' }, count: 3, focused: 1, effect: { type: 'focus', index: 0 } },
    { key: { key: 'End' }, count: 3, focused: 1, effect: { type: 'focus', index: 2 } },
    { key: { key: 'Escape' }, count: 3, focused: 1, expanded: true, effect: { type: 'collapse' } },
    { key: { key: 'Escape' }, count: 0, focused: -1, effect: { type: 'hide' } },
    { key: { key: 'ArrowDown' }, count: 0, focused: -1, effect: null },
    { key: { key: 'Home' }, count: 0, focused: -1, effect: null },
    { key: { key: 'End' }, count: 0, focused: -1, effect: null },
    { key: { key: 'ArrowDown', ctrlKey: true }, count: 3, focused: 0, effect: null },
    { key: { key: 'Escape', metaKey: true }, count: 3, focused: 0, effect: null },
    { key: { key: 'Home', altKey: true }, count: 3, focused: 0, effect: null },
    { key: { key: 'Tab' }, count: 3, focused: 0, effect: null },
  ])('$key.key (ctrl $key.ctrlKey, meta $key.metaKey, alt $key.altKey) with $count from $focused', ({ key, count, focused, expanded = false, effect }) => {
    expect(keyEffect(key, count, focused, expanded)).toEqual(effect);
  });
});
