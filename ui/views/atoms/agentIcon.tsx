// An agent's mark: its logo drawn as is, tinted with the text colour or on a plate; initials otherwise.
import type { JSX } from 'preact';
import { translate } from '../../model/catalog';
import { Icon } from './icons';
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
  codex: { logo: codex, drawing: 'mono' },
  copilot: { logo: copilot, drawing: 'mono' },
  grok: { logo: grok, drawing: 'mono' },
  hermes: { logo: hermes, drawing: 'mono' },
  kilo: { logo: kilo, drawing: 'mono' },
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
}

function BadgeMark({ badge, size }: { badge: Badge; size: number }): JSX.Element {
  const side = Math.max(8, size / 2);
  return (
    <span class="agent-glyph__badge" data-badge={badge} style={{ width: `${side}px`, height: `${side}px` }}>
      <Icon name={badge === 'desktop' ? 'window' : 'terminal'} size={side} />
    </span>
  );
}

export function AgentIcon({ id, name, size = 24 }: AgentIconProps): JSX.Element {
  const box = { width: `${size}px`, height: `${size}px` };
  const glyph = glyphs[id];
  if (!glyph) {
    return (
      <span
        class="agent-icon agent-glyph agent-glyph--initials"
        style={{ ...box, fontSize: `${Math.round(size / 2)}px` }}
        aria-hidden="true"
      >
        {initials(name)}
      </span>
    );
  }
  let mark: JSX.Element;
  if (glyph.drawing === 'mono') {
    const mask = `url("${glyph.logo}")`;
    mark = <span class="agent-glyph__mark agent-glyph__mark--mono" style={{ WebkitMaskImage: mask, maskImage: mask }} />;
  } else if (glyph.drawing === 'plate') {
    mark = (
      <span class="agent-glyph__mark agent-glyph__mark--plate">
        <img src={glyph.logo} alt="" draggable={false} />
      </span>
    );
  } else {
    mark = <img class="agent-glyph__mark" src={glyph.logo} alt="" draggable={false} />;
  }
  return (
    <span class="agent-icon agent-glyph" style={box} data-agent={id} aria-hidden="true">
      {mark}
      {glyph.badge && <BadgeMark badge={glyph.badge} size={size} />}
    </span>
  );
}

/** The product logo; the light variant shows in the dark theme. */
export function BrandLogo({ class: className = '', height = 22 }: { class?: string; height?: number }): JSX.Element {
  const alt = translate('app.title');
  const width = Math.round((height * 92) / 28);
  return (
    <span class={`brand-logo ${className}`.trim()}>
      <img class="brand-logo--light" src={logoLight} alt={alt} width={width} height={height} draggable={false} />
      <img class="brand-logo--dark" src={logoDark} alt={alt} width={width} height={height} draggable={false} />
    </span>
  );
}

export function BrandMark({ class: className = '', size = 24 }: { class?: string; size?: number }): JSX.Element {
  return (
    <span class={`brand-mark ${className}`.trim()} aria-hidden="true">
      <img class="brand-mark--light" src={markLight} alt="" width={size} height={size} draggable={false} />
      <img class="brand-mark--dark" src={markDark} alt="" width={size} height={size} draggable={false} />
    </span>
  );
}
