import { afterEach, describe, expect, it, vi } from 'vitest';
import { agents, answers, demoOverview, overviews } from '../../tests/fixtures';
import { translate } from '../catalog';
import type { Agent } from '../records';
import type { ActionKind } from './actions';
import type { ConfirmationCopy } from './copy';
import { planStart, startAction, type StartDialogs } from './start';
import { startHarness, stopHarness, withAgent, type Harness } from './harness.testing';

afterEach(stopHarness);

function dialogs(confirm = true): StartDialogs & { asked: ConfirmationCopy[]; signIns: number } {
  const d = {
    asked: [] as ConfirmationCopy[],
    signIns: 0,
    signIn: () => {
      d.signIns++;
    },
    confirm: async (copy: ConfirmationCopy) => {
      d.asked.push(copy);
      return confirm;
    },
  };
  return d;
}

const noRecord = () => undefined;

async function press(h: Harness, kind: ActionKind, agent: Agent, d = dialogs()) {
  await startAction(h.context, kind, agent, d, noRecord);
  return d;
}

describe('planStart', () => {
  it.each([
    ['connect signed out', 'connect', agents.claudeCode, false, 'sign-in'],
    ['repair signed out without a route', 'repair', agents.copilot, false, 'sign-in'],
    ['repair signed out over a custom route', 'repair', { ...agents.copilot, routeId: 'corp' }, false, 'run'],
    ['disconnect signed out', 'disconnect', agents.claudeCode, false, 'run'],
    ['install signed out', 'install', agents.workbuddy, false, 'install'],
    ['update needing no restart, though connecting confirms', 'update', { ...agents.codex, confirms: { connect: true, disconnect: false } }, true, 'run'],
    ['update needing a restart', 'update', { ...agents.claudeDesktop, connection: 'outdated' }, true, 'confirm'],
    ['takeover with a connect confirmation', 'takeover', { ...agents.kilo, confirms: { connect: true, disconnect: false } }, true, 'confirm'],
  ] as const)('%s: %s', (_label, kind, agent, signedIn, step) => {
    expect(planStart(kind, agent, signedIn).step).toBe(step);
  });
});

describe('connect and disconnect from the agent page', () => {
  it('connect without a confirmation toasts with undo; undo disconnects and says so', async () => {
    const overview = withAgent(demoOverview, 'qwen', { mode: 'persistent' });
    const h = await startHarness(overview);
    const agent = overview.agents.find((a) => a.id === 'qwen')!;
    // The tool's next overview shows the connection, so undoing it is allowed.
    h.bridge.answer('desktop connect', () => {
      h.bridge.answer('desktop overview', { data: withAgent(overview, 'qwen', { connection: 'connected' }) });
      return { data: {} };
    });
    const d = await press(h, 'connect', agent);
    expect(d.asked).toEqual([]);
    expect(h.runs()).toEqual([['desktop', 'connect', 'qwen']]);
    const [toast] = h.toasts();
    expect(toast).toMatchObject({ tone: 'success', message: translate('main.toast.connected', { name: 'Qwen Code' }) });
    expect(toast?.action?.label).toBe(translate('action.undo'));
    await toast?.action?.run();
    expect(h.runs()).toEqual([
      ['desktop', 'connect', 'qwen'],
      ['desktop', 'disconnect', 'qwen'],
    ]);
    expect(h.toasts().map((t) => t.message)).toContain(translate('main.toast.undone'));
  });

  it('a disconnect that needed confirmation asks first and offers no undo', async () => {
    const h = await startHarness();
    const d = await press(h, 'disconnect', agents.claudeDesktop);
    expect(d.asked.map((c) => c.base)).toEqual(['main.dialog.claude-desktop.disconnect']);
    expect(h.runs()).toEqual([['desktop', 'disconnect', 'claude-desktop']]);
    const success = h.toasts().find((t) => t.tone === 'success');
    expect(success?.message).toBe(translate('main.toast.disconnected', { name: 'Claude' }));
    expect(success?.action).toBeUndefined();
  });

  it('a disconnect that needed none offers undo, and the undo connects', async () => {
    const h = await startHarness();
    await press(h, 'disconnect', agents.claudeCode);
    const success = h.toasts().find((t) => t.tone === 'success');
    await success?.action?.run();
    expect(h.runs()).toEqual([
      ['desktop', 'disconnect', 'claude-code'],
      ['desktop', 'connect', 'claude-code'],
    ]);
  });

  it('shows the notes of a disconnect as lasting warnings, except the sessions note', async () => {
    const h = await startHarness();
    await press(h, 'disconnect', agents.claudeCode);
    expect(h.toasts().filter((t) => t.tone === 'warning')).toEqual([
      expect.objectContaining({ message: 'Your earlier settings were restored from a backup.', lasting: true }),
    ]);
    expect(answers.disconnectResult.notes).toHaveLength(2);
  });

  it('cancelling the confirmation runs nothing', async () => {
    const h = await startHarness();
    await press(h, 'connect', agents.claudeDesktop, dialogs(false));
    expect(h.runs()).toEqual([]);
    expect(h.toasts()).toEqual([]);
  });

  it('signed out, connect opens the sign-in dialog instead of anything else', async () => {
    const h = await startHarness(overviews.signedOut);
    const d = await press(h, 'connect', agents.claudeDesktop);
    expect(d.signIns).toBe(1);
    expect(d.asked).toEqual([]);
    expect(h.runs()).toEqual([]);
  });

  it.each([
    ['repair', agents.copilot, 'main.toast.repaired'],
    ['reconnect', { ...agents.hermes, confirms: { connect: false, disconnect: false } }, 'main.toast.reconnected'],
    ['update', agents.codex, 'main.toast.updated'],
    ['takeover', agents.kilo, 'main.toast.connected'],
  ] as const)('%s connects and toasts without undo', async (kind, agent, key) => {
    const h = await startHarness();
    await press(h, kind, agent);
    expect(h.runs()).toEqual([['desktop', 'connect', agent.id]]);
    expect(h.toasts()).toEqual([expect.objectContaining({ tone: 'success', message: translate(key, { name: agent.name }) })]);
    expect(h.toasts()[0]?.action).toBeUndefined();
  });

  it('a failed outcome stays on the agent with nothing more shown', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop connect', { error: { code: 'QOR_BOOM', message: 'no' } });
    await press(h, 'repair', agents.copilot);
    expect(h.toasts()).toEqual([]);
    expect(h.operation('copilot').state).toBe('failed');
  });

  it('an action the status no longer allows is reported as unexpected and logged with its verb', async () => {
    const h = await startHarness();
    // The page still shows kilo as connected; the tool refuses disconnecting a foreign connection.
    await press(h, 'disconnect', { ...agents.kilo, connection: 'connected' });
    expect(h.runs()).toEqual([]);
    expect(h.toasts()).toEqual([expect.objectContaining({ tone: 'warning', message: translate('error.unexpected') })]);
    expect(h.problems.map((p) => p.what)).toEqual(['main: disconnect kilo failed']);
  });

  it('install from the start handler runs the install flow', async () => {
    const h = await startHarness();
    const record = vi.fn();
    await startAction(h.context, 'install', agents.workbuddy, dialogs(), record);
    expect(h.runs()).toEqual([['desktop', 'install', 'workbuddy']]);
    expect(record).toHaveBeenCalledWith('workbuddy', 'install', { type: 'began' });
  });
});
