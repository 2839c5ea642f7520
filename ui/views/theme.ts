// The light or dark theme: the stored choice, else the system's colour scheme, on the document element.
export type ThemeChoice = 'system' | 'light' | 'dark';
export type Theme = 'light' | 'dark';

export const THEME_KEY = 'qor.theme';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function readThemeChoice(): ThemeChoice {
  try {
    const stored = localStorage.getItem(THEME_KEY);
    return stored === 'light' || stored === 'dark' ? stored : 'system';
  } catch {
    return 'system';
  }
}

export function resolveTheme(choice: ThemeChoice, systemDark: boolean): Theme {
  if (choice !== 'system') return choice;
  return systemDark ? 'dark' : 'light';
}

function darkQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
  } catch {
    return null;
  }
}

export function applyTheme(root: HTMLElement = document.documentElement): Theme {
  const theme = resolveTheme(readThemeChoice(), darkQuery()?.matches ?? false);
  if (root.dataset['theme'] !== theme) root.dataset['theme'] = theme;
  return theme;
}

/** Applies the theme now and whenever the scheme or the stored choice changes (in either window). */
export function followTheme(root: HTMLElement = document.documentElement): () => void {
  applyTheme(root);
  const query = darkQuery();
  const onScheme = () => applyTheme(root);
  const onStorage = (event: StorageEvent) => {
    // A cleared storage arrives without a key.
    if (event.key === null || event.key === THEME_KEY) applyTheme(root);
  };
  query?.addEventListener?.('change', onScheme);
  window.addEventListener('storage', onStorage);
  return () => {
    query?.removeEventListener?.('change', onScheme);
    window.removeEventListener('storage', onStorage);
  };
}

/** Stores the choice (system removes it) and applies it at once. */
export function chooseTheme(choice: ThemeChoice, root: HTMLElement = document.documentElement): Theme {
  try {
    if (choice === 'system') localStorage.removeItem(THEME_KEY);
    else localStorage.setItem(THEME_KEY, choice);
  } catch {
    // A refused storage still lets the theme apply for this page.
  }
  if (choice === 'system') return applyTheme(root);
  root.dataset['theme'] = choice;
  return choice;
}
