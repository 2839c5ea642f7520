// The popover's keyboard: Escape closes the open choices or the window; arrows, Home and End move the
// focus through the panel's focusable elements, the arrows wrapping around.

export type KeyEffect =
  | { readonly type: 'collapse' }
  | { readonly type: 'hide' }
  | { readonly type: 'focus'; readonly index: number }
  | null;

export interface KeyInput {
  readonly key: string;
  readonly ctrlKey?: boolean;
  readonly metaKey?: boolean;
  readonly altKey?: boolean;
}

/**
 * What a key does, given how many focusable elements the panel has, which of them has the focus
 * (-1 for none) and whether a row is expanded. Null when the key is not ours.
 */
export function keyEffect(input: KeyInput, count: number, focused: number, expanded: boolean): KeyEffect {
  if (input.ctrlKey || input.metaKey || input.altKey) return null;
  switch (input.key) {
    case 'Escape':
      return expanded ? { type: 'collapse' } : { type: 'hide' };
    case 'ArrowDown':
      if (count === 0) return null;
      return { type: 'focus', index: focused < 0 ? 0 : (focused + 1) % count };
    case 'ArrowUp':
      if (count === 0) return null;
      return { type: 'focus', index: focused < 0 ? count - 1 : (focused - 1 + count) % count };
    case 'Home':
      return count === 0 ? null : { type: 'focus', index: 0 };
    case 'End':
      return count === 0 ? null : { type: 'focus', index: count - 1 };
    default:
      return null;
  }
}
