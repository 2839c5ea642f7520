// The message catalog: language choice, platform, and translation with named placeholders.
import { hostPlatform, type Platform } from '../client/bridge';
import en from './catalog/en.json';
import linuxEn from './catalog/linux.en.json';
import linuxZh from './catalog/linux.zh.json';
import windowsEn from './catalog/windows.en.json';
import windowsZh from './catalog/windows.zh.json';
import zh from './catalog/zh.json';
import { chosenLanguage, LANGUAGE_STORAGE_KEY, storage, type Language, type LanguageChoice } from './language';

export type { Platform };
export type { Language, LanguageChoice };
export { chosenLanguage, languageFromLocale, LANGUAGE_STORAGE_KEY, pickLanguage, readLanguagePreference } from './language';
export type ParamValue = string | number | boolean | bigint | null | undefined;
export type Params = Readonly<Record<string, ParamValue>>;
export type Table = Readonly<Record<string, string>>;

/** A message key with its parameters, translated only when drawn. */
export interface Message {
  readonly key: string;
  readonly params?: Params;
}

export const catalogs: Readonly<Record<Language, Table>> = { en, zh };
export const windowsOverrides: Readonly<Record<Language, Table>> = { en: windowsEn, zh: windowsZh };
export const linuxOverrides: Readonly<Record<Language, Table>> = { en: linuxEn, zh: linuxZh };

/** The texts that differ by platform; macOS reads the catalog itself. */
export const platformOverrides: Readonly<Record<Exclude<Platform, 'macos'>, Readonly<Record<Language, Table>>>> = {
  windows: windowsOverrides,
  linux: linuxOverrides,
};

/** Fixed for the life of the page; a change of preference reloads it. */
export const currentLanguage: Language = chosenLanguage();
/** Told by the host before the page's first script, so the first draw already has it. */
export const platform: Platform = hostPlatform();

/** Command on macOS, Control elsewhere. */
export function modifierOf(on: Platform): 'ctrl' | 'meta' {
  return on === 'macos' ? 'meta' : 'ctrl';
}

export const modifierKey: 'ctrl' | 'meta' = modifierOf(platform);

/** Writes the platform and language to the document root, for styles and assistive technology. */
export function markDocument(root: HTMLElement = document.documentElement): void {
  root.dataset['platform'] = platform;
  root.lang = currentLanguage;
}

export function languageChanged(): boolean {
  return chosenLanguage() !== currentLanguage;
}

/** Stores the choice (system removes it) and reloads, so every text and the tool follow at once. */
export function setLanguagePreference(choice: LanguageChoice, reload: () => void = () => window.location.reload()): void {
  try {
    const store = storage();
    if (choice === 'system') store?.removeItem(LANGUAGE_STORAGE_KEY);
    else store?.setItem(LANGUAGE_STORAGE_KEY, choice);
  } catch {
    // A refused storage leaves the preference at system; the reload still happens.
  }
  reload();
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Fills every placeholder named in params in one pass; the others stay as they are. */
export function fill(text: string, params?: Params): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name)) return whole;
    const value = params[name];
    return value === undefined ? whole : String(value);
  });
}

export type Translate = (key: string, params?: Params) => string;

export function createTranslator(language: Language, on: Platform): Translate {
  const table = catalogs[language];
  const overrides = on === 'macos' ? undefined : platformOverrides[on][language];
  return (key, params) => {
    const text = overrides?.[key] ?? table[key];
    // Every key the program uses exists in both tables; an unknown one shows itself so it is noticed.
    return text === undefined ? key : fill(text, params);
  };
}

export const translate: Translate = createTranslator(currentLanguage, platform);

/** Every text of a language's table on this platform, placeholders and all. */
export function ownTexts(language: Language, on: Platform = platform): string[] {
  const overrides = on === 'macos' ? {} : platformOverrides[on][language];
  return [...Object.values(catalogs[language]), ...Object.values(overrides)];
}

export function translateMessage(message: Message): string {
  return translate(message.key, message.params);
}

export function pluralKey(base: string, count: number): string {
  return `${base}.${count === 1 ? 'one' : 'other'}`;
}
