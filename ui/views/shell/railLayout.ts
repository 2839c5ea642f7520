// The rail's layout: the remembered preference, and a narrow window's own choice that is forgotten
// whenever the window leaves or re-enters the narrow range.
export type RailSize = 'expanded' | 'collapsed';

export interface RailLayout {
  readonly preference: RailSize;
  readonly narrow: boolean;
  readonly override: RailSize | null;
}

export type RailEvent = { readonly type: 'toggled' } | { readonly type: 'resized'; readonly width: number | null | undefined };

export const RAIL_KEY = 'qor.rail';
export const NARROW_BELOW = 960;

export function isNarrow(width: number | null | undefined): boolean {
  // An unknown width counts as wide.
  return typeof width === 'number' && Number.isFinite(width) && width < NARROW_BELOW;
}

export function readRailPreference(storage: Pick<Storage, 'getItem'> | null = safeStorage()): RailSize {
  try {
    return storage?.getItem(RAIL_KEY) === 'collapsed' ? 'collapsed' : 'expanded';
  } catch {
    return 'expanded';
  }
}

export function initialRailLayout(preference: RailSize, width: number | null | undefined): RailLayout {
  return { preference, narrow: isNarrow(width), override: null };
}

export function isCollapsed(layout: RailLayout): boolean {
  if (layout.narrow) return (layout.override ?? 'collapsed') === 'collapsed';
  return layout.preference === 'collapsed';
}

export function railTransition(layout: RailLayout, event: RailEvent): RailLayout {
  if (event.type === 'toggled') {
    const next: RailSize = isCollapsed(layout) ? 'expanded' : 'collapsed';
    return layout.narrow ? { ...layout, override: next } : { ...layout, preference: next };
  }
  const narrow = isNarrow(event.width);
  if (narrow === layout.narrow) return layout;
  return { ...layout, narrow, override: null };
}

export function rememberRailPreference(preference: RailSize, storage: Pick<Storage, 'setItem'> | null = safeStorage()): void {
  try {
    if (!storage) throw new Error('no local storage');
    storage.setItem(RAIL_KEY, preference);
  } catch (error) {
    console.error('rail: could not remember the layout', error);
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}
