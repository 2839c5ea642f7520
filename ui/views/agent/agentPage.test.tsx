import { act, fireEvent, render, screen, within } from '@testing-library/preact';
import { toolApi } from '../../client/toolApi';
import type { Agent, Overview } from '../../gen/records';
import { agentPageModel, type UninstallPlan } from '../../model/agentPage';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge } from '../../tests/fakeBridge';
import { agents, demoOverview, overviews } from '../../tests/fixtures';
import { createLogBook } from '../install/logBook';
import { MainShell } from '../shell/mainShell';
import { moreMenuItems } from './agentPage';
import { uninstallPoints } from './dialogs';
import type { PageHandlers } from './handlers';

let fake: FakeBridge;
const settle = async () => {
  for (let i = 0; i < 5; i += 1) {
    await fake.settled();
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
};

async function showAgent(id: string, overview: Overview = demoOverview) {
  Object.defineProperty(window, 'innerWidth', { value: 1280, configurable: true });
  fake = installFakeBridge();
  fake.answer('desktop overview', { data: overview });
  const app = createApp({ tool: toolApi }, createAgentActions);
  render(<MainShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} />);
  await act(async () => {
    await app.actions.refresh();
  });
  act(() => app.actions.select(id));
  return app;
}

afterEach(() => uninstallFakeBridge());

const handlers = { showUsage: () => undefined, reveal: () => undefined, start: () => undefined, uninstall: () => undefined } as unknown as PageHandlers;

function modelOf(agent: Agent) {
  return agentPageModel({ agent, recents: [], gatewayHost: 'api.qorai.example', signedIn: true });
}

describe('more menu', () => {
  it('holds only the usage entry for an agent with no config file, disconnect or uninstall', () => {
    const agent: Agent = { ...agents.gemini, configFile: null, connection: 'unreadable', installs: [{ surface: 'cli', installed: true, way: 'command', removal: null }] };
    const items = moreMenuItems(agent, modelOf(agent), handlers);
    expect(items.map((item) => item.key)).toEqual(['usage']);
  });

  it('names a single uninstall plainly, two by their surface, and separates the dangerous group', () => {
    const one = moreMenuItems(agents.claudeCode, modelOf(agents.claudeCode), handlers);
    expect(one.map((item) => [item.key, item.title, Boolean(item.separated)])).toEqual([
      ['usage', 'Usage', false],
      ['reveal', expect.any(String), false],
      ['disconnect', 'Disconnect', true],
      ['uninstall-cli', 'Uninstall', false],
    ]);
    const two = moreMenuItems(agents.codex, modelOf(agents.codex), handlers);
    expect(two.filter((item) => item.key.startsWith('uninstall-')).map((item) => item.title)).toEqual(['Uninstall app', 'Uninstall command line']);
  });
});

describe('uninstall dialog points', () => {
  const plan = (removal: string, disconnects: boolean, leavesConfig: boolean): UninstallPlan => ({
    surface: 'app',
    removal,
    disconnects,
    leavesConfig,
    status: 'ready',
  });
  it.each([
    ['trash', true, true, ['trash', 'disconnect', 'left', 'kept']],
    ['command', false, false, ['command', 'kept']],
    ['settings', true, true, ['settings', 'kept']],
  ])('%s (disconnects %s, leaves config %s)', (removal, disconnects, leaves, expected) => {
    expect(uninstallPoints(plan(removal, disconnects, leaves))).toEqual(expected.map((p) => `main.dialog.uninstall.${p}`));
  });
});

describe('agent page', () => {
  it('asks a signed-out user to sign in instead of confirming a connect', async () => {
    const connectable: Agent = { ...agents.hermes, connection: 'available', mode: 'persistent', confirms: { connect: true, disconnect: false } };
    const overview = { ...overviews.signedOut, agents: [connectable] };
    const app = await showAgent(connectable.id, overview);
    const gatewayRow = document.querySelector('.route:not(.route--active)') as HTMLElement;
    fireEvent.click(within(gatewayRow).getByRole('button'));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByRole('heading').textContent).toBe('Sign in to QorAI first');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Sign in' }));
    expect(app.store.getSnapshot().view).toBe('login');
    expect(fake.toolCalls().some((args) => args[1] === 'connect')).toBe(false);
  });

  it('confirms a disconnect, runs it, and offers no undo after a confirmed one', async () => {
    const app = await showAgent('claude-desktop');
    fireEvent.click(screen.getByRole('button', { name: 'More actions' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Disconnect' }));
    const dialog = await screen.findByRole('dialog');
    await act(async () => {
      fireEvent.click(within(dialog).getAllByRole('button').slice(-1)[0] as HTMLElement);
      await settle();
    });
    expect(fake.toolCalls().filter((args) => args[1] === 'disconnect')).toEqual([['desktop', 'disconnect', 'claude-desktop']]);
    const toasts = app.store.getSnapshot().toasts;
    expect(toasts.some((toast) => toast.action)).toBe(false);
  });

  it('shows a failure with its dismiss button and clears it', async () => {
    const app = await showAgent('kilo');
    fake.answerOnce('desktop connect', { error: { code: 'QOR_CONNECT_FAILED', message: 'the file is locked' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Take over' }));
      await settle();
    });
    const banner = screen.getByRole('alert');
    expect(banner.textContent).toContain('the file is locked');
    fireEvent.click(within(banner).getByRole('button', { name: 'Dismiss' }));
    expect(app.store.getSnapshot().operations.has('kilo')).toBe(false);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('warns with a toast when the config file cannot be revealed', async () => {
    const app = await showAgent('claude-code');
    fake.handle('fx:opener.reveal', { reject: 'no file manager' });
    fireEvent.click(screen.getByRole('button', { name: 'More actions' }));
    await act(async () => {
      fireEvent.click(screen.getAllByRole('menuitem')[1] as HTMLElement);
      await settle();
    });
    await vi.waitFor(() => expect(app.store.getSnapshot().toasts.map((toast) => toast.message)).toEqual(['Could not show this file in Finder']));
  });
});
