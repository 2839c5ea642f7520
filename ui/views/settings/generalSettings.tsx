// The general settings: language, theme, and the terminal that "open in terminal" uses.
import type { JSX } from 'preact';
import { useState } from 'preact/hooks';
import { readLanguagePreference, setLanguagePreference, translate, type LanguageChoice } from '../../model/catalog';
import { Select, type SelectOption } from '../atoms/fields';
import { ListBox, ListRow } from '../atoms/listRow';
import { Pane } from '../atoms/pane';
import { Section } from '../atoms/section';
import { chooseTheme, readThemeChoice, type ThemeChoice } from '../theme';

const LANGUAGE_ID = 'settings-language';
const THEME_ID = 'settings-theme';

// Each language is named in its own script, whatever the page's language.
const languageOptions = (): SelectOption[] => [
  { value: 'system', label: translate('settings.language.system') },
  { value: 'zh', label: '简体中文' },
  { value: 'en', label: 'English' },
];

const themeOptions = (): SelectOption[] => [
  { value: 'system', label: translate('settings.theme.system') },
  { value: 'light', label: translate('settings.theme.light') },
  { value: 'dark', label: translate('settings.theme.dark') },
];

const isLanguage = (value: string): value is LanguageChoice => value === 'system' || value === 'zh' || value === 'en';
const isTheme = (value: string): value is ThemeChoice => value === 'system' || value === 'light' || value === 'dark';

export interface GeneralSettingsProps {
  /** How a language change takes effect; the page reloads by default. */
  reload?: () => void;
}

export function GeneralSettings({ reload }: GeneralSettingsProps): JSX.Element {
  const [language] = useState(readLanguagePreference);
  const [theme, setTheme] = useState(readThemeChoice);
  return (
    <Pane class="settings settings--general" name={translate('settings.general')} nameId="settings-name">
      <div class="screen__stack">
        <Section title={translate('settings.group.appearance')} id="settings-appearance">
          <ListBox>
            <ListRow
              title={
                <label for={LANGUAGE_ID} class="settings__label">
                  {translate('settings.language')}
                </label>
              }
            >
              <span class="settings__select">
                <Select
                  id={LANGUAGE_ID}
                  label={translate('settings.language')}
                  value={language}
                  options={languageOptions()}
                  onChange={(value) => {
                    if (isLanguage(value)) setLanguagePreference(value, reload);
                  }}
                />
              </span>
            </ListRow>
            <ListRow
              title={
                <label for={THEME_ID} class="settings__label">
                  {translate('settings.theme')}
                </label>
              }
            >
              <span class="settings__select">
                <Select
                  id={THEME_ID}
                  label={translate('settings.theme')}
                  value={theme}
                  options={themeOptions()}
                  onChange={(value) => {
                    if (!isTheme(value)) return;
                    chooseTheme(value);
                    setTheme(value);
                  }}
                />
              </span>
            </ListRow>
          </ListBox>
        </Section>
        <Section title={translate('settings.group.open')} id="settings-open">
          <ListBox>
            <ListRow title={translate('settings.terminal')} detail={translate('settings.terminal.detail')}>
              <span class="settings__value">{translate('settings.terminal.value')}</span>
            </ListRow>
          </ListBox>
        </Section>
      </div>
    </Pane>
  );
}
