import { afterEach, describe, expect, it } from 'vitest';
import { InstallFailed, InstallTimedOut, QorError, UninstallFailed } from '../../client/errors';
import { demoOverview } from '../../tests/fixtures';
import { answers } from '../../tests/fixtures';
import { IllegalTransition } from '../machines/errors';
import { gate, startHarness, stopHarness, withAgent } from './harness.testing';

afterEach(stopHarness);

describe('the guard before any tool run', () => {
  it('refuses connect on an agent whose status became unreadable since the page was drawn', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop overview', { data: withAgent(demoOverview, 'claude-code', { connection: 'unreadable' }) });
    await h.app.actions.refresh();
    await expect(h.app.actions.connect('claude-code')).rejects.toEqual(new IllegalTransition('idle', 'connect'));
    expect(h.runs()).toEqual([]);
    expect(h.operation('claude-code').state).toBe('idle');
  });

  it.each([
    ['an agent that is not in the overview', 'nobody', 'connect'],
    ['disconnect of a foreign connection', 'kilo', 'disconnect'],
    ['install of an unsupported agent', 'amp', 'install'],
  ] as const)('refuses %s', async (_label, agentId, event) => {
    const h = await startHarness();
    const run =
      event === 'connect'
        ? h.app.actions.connect(agentId)
        : event === 'disconnect'
          ? h.app.actions.disconnect(agentId)
          : h.app.actions.install(agentId, () => undefined);
    await expect(run).rejects.toBeInstanceOf(IllegalTransition);
    expect(h.runs()).toEqual([]);
  });

  it('refuses a second operation while the first runs, and the first still completes', async () => {
    const h = await startHarness();
    const hold = gate();
    h.bridge.answer('desktop connect', { data: {}, until: hold.promise });
    const first = h.app.actions.connect('claude-code');
    await Promise.resolve();
    await expect(h.app.actions.disconnect('claude-code')).rejects.toEqual(new IllegalTransition('connecting', 'disconnect'));
    hold.open();
    expect(await first).toEqual({ ok: true, value: {} });
    expect(h.runs()).toEqual([['desktop', 'connect', 'claude-code']]);
  });

  it('with the remembered overview still shown, waits for a fresh one and checks against it', async () => {
    const h = await startHarness();
    // Start again from a window that only shows what the tool saved last time.
    h.app.store.dispatch({ type: 'overview', event: { type: 'failed', error: new Error('x') } });
    h.app.store.dispatch({ type: 'overview', event: { type: 'requested' } });
    h.app.store.dispatch({ type: 'overview', event: { type: 'remembered', overview: demoOverview } });
    h.bridge.answer('desktop overview', { data: withAgent(demoOverview, 'codex', { connection: 'unreadable' }) });
    const before = h.reloads();
    await expect(h.app.actions.connect('codex')).rejects.toBeInstanceOf(IllegalTransition);
    expect(h.reloads()).toBe(before + 1);
    expect(h.runs()).toEqual([]);
  });
});

describe('bookkeeping of a run', () => {
  it('keeps the agent busy until the reload after the run, then idle with the answer', async () => {
    const h = await startHarness();
    const hold = gate();
    h.bridge.answer('desktop disconnect', { data: answers.disconnectResult, until: hold.promise });
    const before = h.reloads();
    const run = h.app.actions.disconnect('claude-code');
    await Promise.resolve();
    expect(h.operation('claude-code').state).toBe('disconnecting');
    hold.open();
    const outcome = await run;
    expect(outcome).toEqual({ ok: true, value: answers.disconnectResult });
    expect(h.reloads()).toBe(before + 1);
    expect(h.operation('claude-code').state).toBe('idle');
  });

  it('keeps a failure on the agent and logs it', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop connect', { error: { code: 'QOR_BOOM', message: 'no luck' } });
    const outcome = await h.app.actions.connect('codex', { route: 'lab' });
    expect(outcome.ok).toBe(false);
    expect(h.runs()).toEqual([['desktop', 'connect', 'codex', '--route=lab']]);
    const op = h.operation('codex');
    expect(op).toMatchObject({ state: 'failed', from: 'connecting' });
    expect(op.state === 'failed' && op.error).toBeInstanceOf(QorError);
    expect(h.problems.map((p) => p.what)).toEqual(['operation: connect codex failed']);
    h.app.actions.dismiss('codex');
    expect(h.operation('codex').state).toBe('idle');
    expect(() => h.app.actions.dismiss('codex')).toThrow(IllegalTransition);
  });

  it('with record false, a failure is returned and not kept', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop set', { error: { code: 'QOR_BOOM', message: 'no' } });
    const outcome = await h.app.actions.setModel('codex', 'gpt-5', { record: false });
    expect(outcome.ok).toBe(false);
    expect(h.runs()).toEqual([['desktop', 'set', 'codex', 'model', 'gpt-5']]);
    expect(h.operation('codex').state).toBe('idle');
  });
});

describe('typed failures of install and uninstall', () => {
  it('an install answer that is not ok raises InstallFailed with its exit code', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop install', { data: answers.installResults.failed, progress: [] });
    const outcome = await h.app.actions.install('workbuddy', () => undefined, { surface: 'app' });
    expect(h.runs()).toEqual([['desktop', 'install', 'workbuddy', '--surface=app']]);
    expect(outcome.ok === false && outcome.error).toEqual(new InstallFailed(1));
    expect(h.operation('workbuddy')).toMatchObject({ state: 'failed', from: 'installing' });
  });

  it('a stalled install becomes InstallTimedOut', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop prepare', { shell: { kind: 'stalled', seconds: 600 } });
    const outcome = await h.app.actions.prepare('claude-desktop', () => undefined);
    expect(outcome.ok === false && outcome.error).toEqual(new InstallTimedOut('stalled', 600));
  });

  it('an uninstall answer that is not ok raises UninstallFailed with the command and the last 40 lines', async () => {
    const h = await startHarness();
    const output = Array.from({ length: 45 }, (_, i) => ({ type: 'output', line: `line ${i}` }));
    h.bridge.answer('desktop uninstall', {
      data: answers.uninstallResults.failed,
      progress: [{ type: 'started', command: 'npm uninstall -g x' }, ...output, { type: 'finished', ok: false, exitCode: 243 }],
    });
    const seen: string[] = [];
    const outcome = await h.app.actions.uninstall('claude-code', { surface: 'cli' }, (event) => seen.push(event.type));
    expect(h.runs()).toEqual([['desktop', 'uninstall', 'claude-code', '--surface=cli']]);
    expect(seen).toHaveLength(47);
    if (outcome.ok) throw new Error('expected a failure');
    expect(outcome.error).toBeInstanceOf(UninstallFailed);
    expect(outcome.error).toMatchObject({
      exitCode: 243,
      disconnected: true,
      command: 'npm uninstall -g x',
      output: Array.from({ length: 40 }, (_, i) => `line ${i + 5}`),
    });
  });

  it('a failing progress listener does not break the run', async () => {
    const h = await startHarness();
    const outcome = await h.app.actions.install('workbuddy', () => {
      throw new Error('display broke');
    });
    expect(outcome).toEqual({ ok: true, value: answers.installResult });
    expect(h.problems.some((p) => p.what === 'operation: a progress listener failed')).toBe(true);
  });
});

describe('tracked and untracked runs', () => {
  it('tracked runs reload the overview before they answer; reads do not', async () => {
    const h = await startHarness();
    const before = h.reloads();
    await h.app.actions.open('claude-code', { surface: 'cli', dir: '/w', session: 's-1' });
    await h.app.actions.setRouteDefault('qwen', null);
    expect(h.reloads()).toBe(before + 2);
    await h.app.actions.sessions('claude-code');
    await h.app.actions.config('claude-code');
    expect(h.reloads()).toBe(before + 2);
    expect(h.runs()).toEqual([
      ['desktop', 'open', 'claude-code', '--dir=/w', '--surface=cli', '--session=s-1'],
      ['route', 'default', 'qwen', 'qor', '--json'],
      ['desktop', 'sessions', 'claude-code', '--limit=200'],
      ['desktop', 'config', 'claude-code'],
    ]);
  });
});
