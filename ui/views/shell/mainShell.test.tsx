import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { toolApi } from '../../client/toolApi';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../../tests/fakeBridge';
import { demoOverview, overviews } from '../../tests/fixtures';
import { createLogBook } from '../install/logBook';
import { MainShell } from './mainShell';

let fake: FakeBridge;

async function shell(overview: unknown = demoOverview, width = 1280) {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  fake = installFakeBridge();
  fake.answer('desktop overview', { data: overview });
  const app = createApp({ tool: toolApi }, createAgentActions);
  render(<MainShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} />);
  await act(async () => {
    await app.actions.refresh();
  });
  return app;
}

afterEach(() => uninstallFakeBridge());

describe('main shell', () => {
  it('groups the rail: installed first, desktop apps leading, experimental agents last', async () => {
    await shell();
    const rail = screen.getByRole('navigation', { name: 'Agents' });
    const installed = within(rail).getByRole('group', { name: /Installed/ });
    const names = within(installed)
      .getAllByRole('button')
      .map((row) => row.querySelector('.nav-row__label')?.textContent);
    expect(names.slice(0, 2)).toEqual(['Claude', 'Codex']);
    expect(names[names.length - 1]).toBe('Gemini CLI');
    expect(installed.querySelector('.rail__group-count')?.textContent).toBe(String(names.length));
    const missing = within(rail).getByRole('group', { name: /Not installed/ });
    expect(within(missing).getByText('WorkBuddy').closest('.nav-row')?.classList.contains('nav-row--dimmed')).toBe(true);
    // A broken agent carries a dot labelled with its status.
    expect(within(rail).getAllByRole('img', { name: 'Config issue' }).length).toBe(2);
  });

  it('marks the shown agent current and follows a selection', async () => {
    const app = await shell();
    const row = (name: string) => screen.getByText(name, { selector: '.nav-row__label' }).closest('button') as HTMLElement;
    expect(row('Claude Code').getAttribute('aria-current')).toBe('page');
    fireEvent.click(row('Codex'));
    expect(app.store.getSnapshot().selected).toBe('codex');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Codex');
    fireEvent.click(screen.getByText('Models', { selector: '.nav-row__label' }));
    expect(row('Codex').getAttribute('aria-current')).toBeNull();
  });

  it('toggles the rail with the shortcut and remembers the choice', async () => {
    await shell();
    const rail = screen.getByRole('navigation', { name: 'Agents' });
    fireEvent.keyDown(window, { key: '\\', metaKey: true });
    expect(rail.classList.contains('rail--collapsed')).toBe(true);
    expect(localStorage.getItem('qor.rail')).toBe('collapsed');
    fireEvent.keyDown(window, { key: '\\', metaKey: true, shiftKey: true });
    expect(rail.classList.contains('rail--collapsed')).toBe(true);
  });

  it('closes a dialog first and the settings with the next Escape', async () => {
    const app = await shell();
    act(() => app.actions.openSettings());
    expect(screen.getByRole('navigation', { name: 'Settings' })).toBeTruthy();
    // A dialog of the page is open: its own Escape handling runs, the settings stay.
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.appendChild(dialog);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(app.store.getSnapshot().settings).toBe('general');
    dialog.remove();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(app.store.getSnapshot().settings).toBeNull();
  });

  it('shows the account banner only while the settings are closed', async () => {
    const app = await shell(overviews.rejected);
    expect(document.querySelector('.main__banner')?.textContent).toContain('no longer valid');
    act(() => app.actions.openSettings('about'));
    expect(document.querySelector('.main__banner')).toBeNull();
  });

  it('shows the empty state when every agent is absent or unsupported, and a page once one is chosen', async () => {
    const agents = demoOverview.agents.filter((agent) => agent.connection === 'absent' || agent.connection === 'unsupported');
    const app = await shell({ ...demoOverview, agents });
    expect(screen.getByText('No agents on this computer yet')).toBeTruthy();
    act(() => app.actions.select('amp'));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Amp');
  });

  it('replaces the layout with the error and a retry when the overview fails', async () => {
    Object.defineProperty(window, 'innerWidth', { value: 1280, configurable: true });
    fake = installFakeBridge();
    fake.answerOnce('desktop overview', { shell: { kind: 'spawn', detail: 'no tool' } });
    const app = createApp({ tool: toolApi }, createAgentActions);
    render(<MainShell app={app} logBook={createLogBook()} />);
    await act(async () => {
      await app.actions.refresh();
    });
    expect(screen.queryByRole('navigation')).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
      await fake.settled();
      await new Promise((resolve) => setTimeout(resolve, 10));
    });
    expect(screen.getByRole('navigation', { name: 'Agents' })).toBeTruthy();
  });
});
