// The page's language: the stored choice, else the system's locale. Apart from the catalog so the
// loading screen's inline script can choose it without the catalog's tables.
export type Language = 'zh' | 'en';
export type LanguageChoice = 'system' | Language;

export const LANGUAGE_STORAGE_KEY = 'qor.language';

/** zh alone, or zh followed by a hyphen, underscore, full stop or at sign, in any case. */
const CHINESE_LOCALE = /^zh(?:$|[-_.@])/i;

export function languageFromLocale(locale: string | null | undefined): Language {
  return typeof locale === 'string' && CHINESE_LOCALE.test(locale.trim()) ? 'zh' : 'en';
}

export function pickLanguage(choice: LanguageChoice, systemLocale: string | null | undefined): Language {
  return choice === 'system' ? languageFromLocale(systemLocale) : choice;
}

export function storage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

/** The stored choice; anything but zh or en, or a refused storage, counts as system. */
export function readLanguagePreference(): LanguageChoice {
  try {
    const value = storage()?.getItem(LANGUAGE_STORAGE_KEY);
    return value === 'zh' || value === 'en' ? value : 'system';
  } catch {
    return 'system';
  }
}

function systemLocale(): string | undefined {
  return typeof navigator === 'undefined' ? undefined : navigator.language;
}

/** The language the page would choose if it loaded now. */
export function chosenLanguage(): Language {
  return pickLanguage(readLanguagePreference(), systemLocale());
}
