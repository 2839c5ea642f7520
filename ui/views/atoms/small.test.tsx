import { fireEvent, render, screen } from '@testing-library/preact';
import { tinted } from './drawing';
import { AgentIcon, initials } from './agentIcon';
import { GroupCheckbox, triState } from './fields';
import { NavRow, navRowTitle } from './navRow';
import { Skeleton } from './skeleton';
import { Banner } from './banner';

describe('agent icon', () => {
  it.each([
    ['Claude Code', 'Cl'],
    ['  aider  ', 'Ai'],
    ['x', 'X'],
    ['', '?'],
    ['   ', '?'],
    ['通义千问', '通义'],
    // Characters outside the basic plane stay whole.
    ['𝒜𝒷c', '𝒜𝒷'],
    ['😀x', '😀x'],
  ])('initials of %j are %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it('draws initials at half the size for an agent without a logo', () => {
    render(<AgentIcon id="aider" name="aider" size={20} />);
    const glyph = document.querySelector('.agent-glyph--initials') as HTMLElement;
    expect(glyph.textContent).toBe('Ai');
    expect(glyph.style.fontSize).toBe('10px');
  });

  it.each([
    ['claude-code', '.agent-glyph__mark > svg', 'terminal'],
    ['claude-desktop', '.agent-glyph__mark > svg', 'desktop'],
    ['codex', '.agent-glyph__mark--mono > svg', null],
    ['qwen', '.agent-glyph__mark--plate > .drawing > svg', null],
  ])('draws %s with its mark and badge', (id, selector, badge) => {
    render(<AgentIcon id={id} name={id} size={12} />);
    expect(document.querySelector(`.agent-glyph ${selector}`)).not.toBeNull();
    // Drawn in the page, not as an image, which would cost a document of its own, and adding no
    // text to the row that holds it.
    expect(document.querySelector('.agent-glyph img')).toBeNull();
    expect(document.querySelector('.agent-glyph')!.textContent).toBe('');
    const mark = document.querySelector('.agent-glyph__badge') as HTMLElement | null;
    expect(mark?.dataset['badge'] ?? null).toBe(badge);
    // The badge is half the icon, never under 8 px.
    if (mark) expect(mark.style.width).toBe('8px');
  });
});

describe('navigation row', () => {
  it.each([
    ['normal mode shows the hint', 'Codex', 'Connected', 'Ready', false, 'Connected'],
    ['normal mode without a hint has no title', 'Codex', undefined, 'Ready', false, undefined],
    ['compact with nothing to say shows the label', 'Codex', undefined, undefined, true, 'Codex'],
    ['compact joins label and hint', 'Codex', 'Connected to the gateway', undefined, true, 'Codex · Connected to the gateway'],
    ['compact keeps a hint that already names the row', 'Codex', 'Codex is connected', undefined, true, 'Codex is connected'],
    ['compact falls back to the status', 'Usage', undefined, '$12', true, 'Usage · $12'],
  ])('%s', (_name, label, hint, status, compact, expected) => {
    expect(navRowTitle(label, hint, status, compact)).toBe(expected);
  });

  it('draws a dot labelled by the status, titled by the hint', () => {
    render(<NavRow icon={null} label="Grok" status="Config issue" hint="Needs a repair" mark="dot" onClick={() => undefined} />);
    const dot = screen.getByRole('img', { name: 'Config issue' });
    expect(dot.getAttribute('title')).toBe('Needs a repair');
  });

  it('hides label and status text when compact and drops the accessory', () => {
    render(<NavRow icon={null} label="Doctor" status="3" tone="warning" compact accessory={<i class="acc" />} current />);
    const row = screen.getByRole('button');
    expect(row.getAttribute('aria-current')).toBe('page');
    expect(row.querySelector('.nav-row__text')?.classList.contains('visually-hidden')).toBe(true);
    expect(row.querySelector('.nav-row__status')).toBeNull();
    expect(row.querySelector('.acc')).toBeNull();
  });

  it('draws a toned status text when expanded', () => {
    render(<NavRow icon={null} label="Doctor" status="3" tone="warning" mark="action" />);
    expect(screen.getByText('3').className).toBe('nav-row__status tone--warning nav-row__action');
  });
});

describe('group checkbox', () => {
  it.each([
    [0, 3, 'none'],
    [-1, 3, 'none'],
    [2, 0, 'none'],
    [1, 3, 'some'],
    [3, 3, 'all'],
    [4, 3, 'all'],
  ] as const)('%i of %i is %s', (n, t, expected) => {
    expect(triState(n, t)).toBe(expected);
  });

  it.each([
    ['some', true],
    ['none', true],
    ['all', false],
  ] as const)('toggling from %s selects %s', (state, expected) => {
    const onToggle = vi.fn();
    render(<GroupCheckbox label="All sessions" state={state} onToggle={onToggle} />);
    const box = screen.getByRole('checkbox') as HTMLInputElement;
    expect(box.indeterminate).toBe(state === 'some');
    if (state === 'some') expect(box.getAttribute('aria-checked')).toBe('mixed');
    fireEvent.click(box);
    expect(onToggle).toHaveBeenCalledWith(expected);
  });

  it('is disabled by a reason', () => {
    render(<GroupCheckbox label="All" state="none" reason="Deleting" onToggle={() => undefined} />);
    expect((screen.getByRole('checkbox') as HTMLInputElement).disabled).toBe(true);
  });
});

describe('skeleton and banner', () => {
  it('draws at least one line, alternately 55% and 80% wide', () => {
    const { unmount } = render(<Skeleton lines={0} />);
    expect(document.querySelectorAll('.skeleton__line').length).toBe(1);
    unmount();
    render(<Skeleton lines={3} />);
    const widths = Array.from(document.querySelectorAll<HTMLElement>('.skeleton__line')).map((line) => line.style.width);
    expect(widths).toEqual(['55%', '80%', '55%']);
  });

  it.each([
    ['danger', 'alert', 'alert'],
    ['warning', 'status', 'warning'],
    ['neutral', 'status', 'alert'],
  ] as const)('a %s banner has role %s and the icon %s', (tone, role, icon) => {
    render(<Banner tone={tone} title="T" body="B" />);
    const banner = screen.getByRole(role);
    expect(banner.querySelector('.banner__icon')?.getAttribute('data-icon')).toBe(icon);
    expect(banner.querySelector('p')?.textContent).toBe('T B');
  });
});

describe('tinted drawings', () => {
  it.each([
    ['a black stroke', '<svg stroke="#000"><path/></svg>', '<svg stroke="currentColor"><path/></svg>'],
    ['a long black fill', '<path fill="#000000"/>', '<path fill="currentColor"/>'],
    ['other colours', '<path fill="#0000ff" stroke="#fff"/>', '<path fill="#0000ff" stroke="#fff"/>'],
    ['no fill', '<path fill="none" stroke="#000"/>', '<path fill="none" stroke="currentColor"/>'],
  ])('turns %s into the text colour or leaves it', (_, svg, expected) => {
    expect(tinted(svg)).toBe(expected);
  });

  it.each(['codex', 'copilot', 'grok', 'hermes', 'kilo'])('draws %s in the text colour alone', (id) => {
    render(<AgentIcon id={id} name={id} />);
    const svg = document.querySelector('.agent-glyph__mark--mono > svg')!.outerHTML;
    expect(svg).toContain('currentColor');
    // Every colour in a one-colour mark is the text colour (or none).
    expect(svg.match(/(?:fill|stroke)="(?!currentColor|none)[^"]*"/g)).toBeNull();
  });
});
