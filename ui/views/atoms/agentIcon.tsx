// An agent's mark: its logo drawn as is, tinted with the text colour or on a plate; initials otherwise.
// The drawings are put in the page as they are, not as images: every image drawing costs the page
// a document of its own, about a quarter of a megabyte each.
import type { JSX } from 'preact';
import { translate } from '../../model/catalog';
import { Icon } from './icons';
import { Drawing, tinted } from './drawing';
import claude from '../../assets/logos/claude.svg';
import codex from '../../assets/logos/codex.svg';
import copilot from '../../assets/logos/copilot.svg';
import grok from '../../assets/logos/grok.svg';
import hermes from '../../assets/logos/hermes.svg';
import kilo from '../../assets/logos/kilo.svg';
import opencode from '../../assets/logos/opencode.svg';
import pi from '../../assets/logos/pi.svg';
import qwen from '../../assets/logos/qwen.svg';
import workbuddy from '../../assets/logos/workbuddy.svg';
import logoLight from '../../assets/logos/brand-logo-light.svg';
import logoDark from '../../assets/logos/brand-logo-dark.svg';
import markLight from '../../assets/logos/brand-mark-light.svg';
import markDark from '../../assets/logos/brand-mark-dark.svg';

type Drawing = 'plain' | 'mono' | 'plate';
type Badge = 'desktop' | 'terminal';

interface Glyph {
  readonly logo: string;
  readonly drawing: Drawing;
  readonly badge?: Badge;
}

const glyphs: Readonly<Record<string, Glyph>> = {
  'claude-desktop': { logo: claude, drawing: 'plain', badge: 'desktop' },
  'claude-code': { logo: claude, drawing: 'plain', badge: 'terminal' },
  codex: { logo: tinted(codex), drawing: 'mono' },
  copilot: { logo: tinted(copilot), drawing: 'mono' },
  grok: { logo: tinted(grok), drawing: 'mono' },
  hermes: { logo: tinted(hermes), drawing: 'mono' },
  kilo: { logo: tinted(kilo), drawing: 'mono' },
  opencode: { logo: opencode, drawing: 'plate' },
  pi: { logo: pi, drawing: 'plain' },
  qwen: { logo: qwen, drawing: 'plate' },
  workbuddy: { logo: workbuddy, drawing: 'plain' },
};

/** The first character of the trimmed name in upper case and the second in lower case; "?" when empty. */
export function initials(name: string): string {
  const text = name.trim();
  if (text === '') return '?';
  // The first two characters, each whole even outside the basic plane; only two are looked at,
  // since a long rail asks this for hundreds of names.
  const first = String.fromCodePoint(text.codePointAt(0) ?? 0);
  const rest = text.slice(first.length);
  const second = rest === '' ? '' : String.fromCodePoint(rest.codePointAt(0) ?? 0);
  return first.toUpperCase() + second.toLowerCase();
}

export interface AgentIconProps {
  id: string;
  name: string;
  size?: number;
  /** More classes for the mark's box. */
  class?: string | undefined;
}

function BadgeMark({ badge, size }: { badge: Badge; size: number }): JSX.Element {
  const side = Math.max(8, size / 2);
  return (
    <span class="agent-glyph__badge" data-badge={badge} style={{ width: `${side}px`, height: `${side}px` }}>
      <Icon name={badge === 'desktop' ? 'window' : 'terminal'} size={side} />
    </span>
  );
}

export function AgentIcon({ id, name, size = 24, class: extra }: AgentIconProps): JSX.Element {
  const box = { width: `${size}px`, height: `${size}px` };
  const glyph = glyphs[id];
  const more = extra ? ` ${extra}` : '';
  if (!glyph) {
    return (
      <span
        class={`agent-icon agent-glyph agent-glyph--initials${more}`}
        style={{ ...box, fontSize: `${Math.round(size / 2)}px` }}
        aria-hidden="true"
      >
        {initials(name)}
      </span>
    );
  }
  let mark: JSX.Element;
  if (glyph.drawing === 'mono') mark = <Drawing class="agent-glyph__mark agent-glyph__mark--mono" svg={glyph.logo} />;
  else if (glyph.drawing === 'plate') {
    mark = (
      <span class="agent-glyph__mark agent-glyph__mark--plate">
        <Drawing svg={glyph.logo} />
      </span>
    );
  } else mark = <Drawing class="agent-glyph__mark" svg={glyph.logo} />;
  return (
    <span class={`agent-icon agent-glyph${more}`} style={box} data-agent={id} aria-hidden="true">
      {mark}
      {glyph.badge && <BadgeMark badge={glyph.badge} size={size} />}
    </span>
  );
}

/** The product logo; the light variant shows in the dark theme. */
export function BrandLogo({ class: className = '', height = 22 }: { class?: string; height?: number }): JSX.Element {
  const width = Math.round((height * 92) / 28);
  const box = { width: `${width}px`, height: `${height}px` };
  return (
    <span class={`brand-logo ${className}`.trim()} role="img" aria-label={translate('app.title')}>
      <Drawing class="brand-logo--light" svg={logoLight} style={box} />
      <Drawing class="brand-logo--dark" svg={logoDark} style={box} />
    </span>
  );
}

export function BrandMark({ class: className = '', size = 24 }: { class?: string; size?: number }): JSX.Element {
  const box = { width: `${size}px`, height: `${size}px` };
  return (
    <span class={`brand-mark ${className}`.trim()} aria-hidden="true">
      <Drawing class="brand-mark--light" svg={markLight} style={box} />
      <Drawing class="brand-mark--dark" svg={markDark} style={box} />
    </span>
  );
}
