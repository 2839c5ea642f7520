import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { toolApi } from '../../client/toolApi';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import { createPopoverViewStore } from '../../model/popover/state';
import type { Overview } from '../../model/records';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../../tests/fakeBridge';
import { accounts, demoOverview, overviews } from '../../tests/fixtures';
import { PopoverRoot } from './popoverRoot';

let fake: FakeBridge;

async function popover(overview: Overview = demoOverview) {
  fake = installFakeBridge({ label: 'popover' });
  fake.answer('desktop overview', { data: overview });
  const app = createApp({ tool: toolApi }, createAgentActions);
  const store = createPopoverViewStore();
  render(<PopoverRoot app={app} popover={store} />);
  await act(async () => {
    await app.actions.refresh();
  });
  return { app, store };
}

const settle = () =>
  act(async () => {
    await fake.settled();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

const navigations = () => fake.callsOf('show_main').map((call) => call.args['navigation']);
const tools = () => screen.getByRole('list', { name: 'Apps' });
const row = (name: string) => within(tools()).getByText(name, { selector: '.nav-row__label' }).closest('.nav-row') as HTMLElement;

afterEach(() => uninstallFakeBridge());

describe('popover view', { timeout: 30_000 }, () => {
  it('offers sign-in when signed out, and the balance link when signed in', async () => {
    await popover(overviews.signedOut);
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    await settle();
    expect(navigations()).toEqual([{ view: 'login' }]);
    uninstallFakeBridge();
    document.body.innerHTML = '';

    await popover({ ...demoOverview, account: { ...accounts.file, balance: null, keyAvailable: null } });
    const link = document.querySelector('.popover__balance') as HTMLAnchorElement;
    expect(link.getAttribute('href')).toMatch(/\/console\/wallet$/);
    expect(link.querySelector('.popover__amount')?.textContent).toBe('—');
    expect(screen.queryByRole('button', { name: 'Sign in' })).toBeNull();
  });

  it('lists a broken agent for attention and as a disabled row that explains itself', async () => {
    await popover();
    const attention = screen.getByRole('list', { name: 'Needs attention' });
    fireEvent.click(within(attention).getByText('Copilot CLI'));
    await settle();
    expect(navigations()).toEqual([{ view: 'agent', agent: 'copilot' }]);
    const copilot = row('Copilot CLI') as HTMLButtonElement;
    expect(copilot.disabled).toBe(true);
    expect(copilot.closest('.popover__blocked')?.getAttribute('title')).toBe('Repair the config before opening.');
  });

  it('opens a command-line agent in its latest project and a desktop app as an app', async () => {
    await popover();
    fireEvent.click(row('Claude Code'));
    await settle();
    fireEvent.click(row('Claude'));
    await settle();
    expect(fake.toolCalls().filter((args) => args[1] === 'open')).toEqual([
      ['desktop', 'open', 'claude-code', '--dir=/Users/demo/code/qor-desktop', '--surface=cli'],
      ['desktop', 'open', 'claude-desktop', '--surface=app'],
    ]);
  });

  it('shows "Opening…" while a row runs, ignores other rows meanwhile, and keeps a failure until the next showing', async () => {
    const { store } = await popover();
    let release: (value?: unknown) => void = () => undefined;
    fake.answerOnce('desktop open', { error: { code: 'QOR_OPEN', message: 'no terminal found' }, until: new Promise((resolve) => (release = resolve)) });
    fireEvent.click(row('Claude Code'));
    await act(async () => undefined);
    expect(row('Claude Code').querySelector('.nav-row__detail')?.textContent).toBe('Opening…');
    fireEvent.click(row('Claude'));
    release();
    await settle();
    expect(fake.toolCalls().filter((args) => args[1] === 'open')).toHaveLength(1);
    const banner = screen.getByRole('alert');
    expect(banner.textContent).toContain('Could not open Claude Code');
    expect(tools().nextElementSibling).toBe(banner);
    act(() => store.dispatch({ type: 'shown' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('expands a row: loads its sessions, moves the focus into the choices, and Escape collapses then hides', async () => {
    await popover();
    const toggle = within(row('Claude Code').closest('.popover__row') as HTMLElement).getByRole('button', { name: 'Choose a project' });
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(toggle);
    const choices = screen.getByRole('list', { name: 'Claude Code projects' });
    expect(toggle.getAttribute('aria-controls')).toBe(choices.id);
    expect(choices.contains(document.activeElement)).toBe(true);
    await settle();
    expect(fake.toolCalls()).toContainEqual(['desktop', 'sessions', 'claude-code', '--limit=200']);
    // The latest session of the project resumes; the plus beside it starts a new one.
    fireEvent.click(within(choices).getByText('Fix the tray icon placement').closest('button') as HTMLElement);
    await settle();
    expect(fake.toolCalls().find((args) => args[1] === 'open')).toEqual([
      'desktop', 'open', 'claude-code', '--dir=/Users/demo/code/qor-desktop', '--surface=cli', '--session=s-101',
    ]);

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('list', { name: 'Claude Code projects' })).toBeNull();
    expect(document.activeElement).toBe(toggle);
    // The toggle now has the keyboard focus, so its tooltip shows and takes the next Escape.
    expect(screen.getByRole('tooltip').textContent).toBe('Choose a project');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('tooltip')).toBeNull();
    await settle();
    expect(fake.callsOf('hide_popover')).toHaveLength(0);
    fireEvent.keyDown(window, { key: 'Escape' });
    await settle();
    expect(fake.callsOf('hide_popover')).toHaveLength(1);
  });

  it('shows a quiet failure with a retry when the sessions cannot be loaded', async () => {
    await popover();
    fake.answerOnce('desktop sessions', { error: { code: 'QOR_SESSIONS', message: 'broken store' } });
    fireEvent.click(within(row('Claude Code').closest('.popover__row') as HTMLElement).getByRole('button', { name: 'Choose a project' }));
    await settle();
    const choices = screen.getByRole('list', { name: 'Claude Code projects' });
    expect(within(choices).getByText('Could not load the sessions')).toBeTruthy();
    // Without resume information the project opens a fresh terminal.
    expect(within(choices).getByText('qor-desktop').closest('button')?.getAttribute('title')).toMatch(/^Open a terminal in qor-desktop — ~\/code\/qor-desktop$/);
    fireEvent.click(within(choices).getByRole('button', { name: 'Retry' }));
    await settle();
    expect(within(choices).queryByText('Could not load the sessions')).toBeNull();
    expect(within(choices).getByText('Fix the tray icon placement')).toBeTruthy();
  });

  it('moves the focus with the arrows, wrapping at both ends, and with Home and End', async () => {
    await popover();
    // The skip link is a Tab stop only; the arrows walk the rest.
    const all = Array.from(document.querySelectorAll<HTMLElement>('.popover a[href]:not(.skip-link), .popover button:not([disabled])'));
    expect(all.some((element) => element.classList.contains('skip-link'))).toBe(false);
    const press = (key: string) => fireEvent.keyDown(window, { key });
    press('ArrowDown');
    expect(document.activeElement).toBe(all[0]);
    press('ArrowUp');
    expect(document.activeElement).toBe(all[all.length - 1]);
    press('ArrowDown');
    expect(document.activeElement).toBe(all[0]);
    press('End');
    expect(document.activeElement).toBe(all[all.length - 1]);
    press('Home');
    expect(document.activeElement).toBe(all[0]);
  });

  it('draws the footer actions and the empty note', async () => {
    await popover(overviews.empty);
    expect(screen.getByText('No apps installed yet. Open QOR to install one.')).toBeTruthy();
    const footer = screen.getByRole('navigation', { name: 'Quick actions' });
    fireEvent.click(within(footer).getByRole('button', { name: 'Open QOR' }));
    fireEvent.click(within(footer).getByRole('button', { name: 'Settings' }));
    fireEvent.click(within(footer).getByRole('button', { name: 'Quit QOR' }));
    await settle();
    expect(navigations()).toEqual([null, { view: 'settings' }]);
    expect(fake.callsOf('quit')).toHaveLength(1);
  });
});
