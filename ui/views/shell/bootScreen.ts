// The main window's loading screen is written in the page's markup, so the engine draws it while the
// page's script loads instead of a blank page. This runs inline before that script (its own small
// bundle, allowed by its hash in the page's policy) and gives the screen what the script would: the
// language, the theme, the platform and the caption. The popover draws a waiting block of its own
// and is hidden while it loads, so there the screen is taken away.
import names from '../../../shared/names.json';
import { hostPlatform, windowLabel, type Platform } from '../../client/bridge';
import { chosenLanguage, type Language } from '../../model/language';
import { applyTheme } from '../theme';

/** The loading caption in every language and platform (the catalog's texts, chosen at build time). */
export type BootTexts = Readonly<Record<Language, Readonly<Record<Platform, string>>>>;

export function prepareBootScreen(texts: BootTexts, doc: Document = document): void {
  const root = doc.getElementById('root');
  if (!root) return;
  if (windowLabel() !== names.windows.main) {
    root.replaceChildren();
    return;
  }
  const html = doc.documentElement;
  const platform = hostPlatform();
  const language = chosenLanguage();
  html.dataset['platform'] = platform;
  html.lang = language;
  applyTheme(html);
  const caption = root.querySelector('[role="status"]');
  if (caption) caption.textContent = texts[language][platform];
}
