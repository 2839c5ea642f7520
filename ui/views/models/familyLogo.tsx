// A model family's mark beside its heading.
import type { JSX } from 'preact';
import claude from '../../assets/logos/claude.svg';
import codex from '../../assets/logos/codex.svg';
import deepseek from '../../assets/logos/deepseek.svg';
import google from '../../assets/logos/google.svg';
import type { Family } from '../../model/models/families';
import { Drawing, tinted } from '../atoms/drawing';
import { Icon } from '../atoms/icons';

const LOGOS: Readonly<Record<Exclude<Family, 'other'>, { logo: string; mono: boolean }>> = {
  claude: { logo: claude, mono: false },
  gpt: { logo: tinted(codex), mono: true },
  gemini: { logo: google, mono: false },
  deepseek: { logo: deepseek, mono: false },
};

export function FamilyLogo({ family }: { family: Family }): JSX.Element {
  if (family === 'other') {
    return (
      <span class="models__logo" data-family={family} aria-hidden="true">
        <Icon name="layers" size={14} />
      </span>
    );
  }
  const { logo, mono } = LOGOS[family];
  // A one-colour mark takes the text colour, so it reads in both themes.
  return (
    <span class={mono ? 'models__logo models__logo--mono' : 'models__logo'} data-family={family} aria-hidden="true">
      <Drawing svg={logo} />
    </span>
  );
}
