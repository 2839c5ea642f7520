import { afterEach, describe, expect, it, vi } from 'vitest';
import { agents, answers, demoOverview, overviews } from '../../tests/fixtures';
import { translate } from '../catalog';
import { changeModel, changePreference, conflictText } from './changes';
import type { SwitchCopy } from './copy';
import { chooseFolder, openApp, openTerminal } from './open';
import { switchRoute } from './switchRoute';
import { startHarness, stopHarness, withAgent } from './harness.testing';
import { uninstallFlow } from './uninstall';

afterEach(stopHarness);

const corp = agents.claudeCode.routes[0]!;

describe('uninstall flow', () => {
  it.each([
    ['disconnected and removed', answers.uninstallResults.ok, 'main.toast.uninstalledReleased', false],
    ['removed', { ...answers.uninstallResults.ok, disconnected: false }, 'main.toast.uninstalled', false],
    ['handed to the system settings', answers.uninstallResults.settings, 'main.toast.uninstallSettings', true],
  ])('%s', async (_label, result, key, lasting) => {
    const h = await startHarness();
    h.bridge.answer('desktop uninstall', { data: result, progress: answers.uninstallEvents });
    const record = vi.fn();
    await uninstallFlow(h.context, agents.claudeCode, 'cli', record);
    expect(h.runs()).toEqual([['desktop', 'uninstall', 'claude-code', '--surface=cli']]);
    expect(record.mock.calls).toEqual([
      ['claude-code', 'uninstall:cli', { type: 'began' }],
      ...answers.uninstallEvents.map((e) => ['claude-code', 'uninstall:cli', e]),
    ]);
    expect(h.toasts().map((t) => [t.message, t.lasting ?? false])).toEqual([[translate(key, { name: 'Claude Code' }), lasting]]);
  });

  it('a failed uninstall stays on the agent with its output, and shows no toast', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop uninstall', {
      data: answers.uninstallResults.failed,
      progress: [{ type: 'started', command: 'npm uninstall -g x' }, { type: 'output', line: 'npm ERR! code EACCES' }],
    });
    await uninstallFlow(h.context, agents.claudeCode, 'cli', () => undefined);
    expect(h.toasts()).toEqual([]);
    const op = h.operation('claude-code');
    expect(op).toMatchObject({ state: 'failed', from: 'uninstalling', error: { name: 'UninstallFailed', command: 'npm uninstall -g x' } });
  });
});

describe('opening', () => {
  const signIn = () => ({ signIns: 0, signIn() { this.signIns++; } });

  it('opens the app, a terminal in a folder and a session', async () => {
    const h = await startHarness();
    await openApp(h.context, agents.claudeDesktop);
    await openTerminal(h.context, agents.claudeCode, '/w/app', signIn());
    await openTerminal(h.context, agents.claudeCode, '/w/app', signIn(), 's-101');
    expect(h.runs()).toEqual([
      ['desktop', 'open', 'claude-desktop', '--surface=app'],
      ['desktop', 'open', 'claude-code', '--dir=/w/app', '--surface=cli'],
      ['desktop', 'open', 'claude-code', '--dir=/w/app', '--surface=cli', '--session=s-101'],
    ]);
  });

  it('signed out, a launch agent without a route asks for sign-in instead of opening a terminal', async () => {
    const h = await startHarness(overviews.signedOut);
    const dialogs = signIn();
    await openTerminal(h.context, agents.qwen, '/w', dialogs);
    await chooseFolder(h.context, agents.qwen, dialogs, async () => '/w');
    expect(dialogs.signIns).toBe(2);
    await openTerminal(h.context, { ...agents.qwen, routeId: 'corp' }, '/w', dialogs);
    await openTerminal(h.context, agents.claudeCode, '/w', dialogs);
    expect(dialogs.signIns).toBe(2);
    expect(h.runs()).toHaveLength(2);
  });

  it('choosing a folder opens a terminal there; a cancelled dialog does nothing', async () => {
    const h = await startHarness();
    await chooseFolder(h.context, agents.claudeCode, signIn(), async () => null);
    expect(h.runs()).toEqual([]);
    await chooseFolder(h.context, agents.claudeCode, signIn(), async () => '/w/picked');
    expect(h.runs()).toEqual([['desktop', 'open', 'claude-code', '--dir=/w/picked', '--surface=cli']]);
  });

  it('uses the host folder dialog by default', async () => {
    const h = await startHarness();
    h.bridge.handle('fx:dialog.pick_folder', { value: '/w/host' });
    await chooseFolder(h.context, agents.claudeCode, signIn());
    expect(h.runs()).toEqual([['desktop', 'open', 'claude-code', '--dir=/w/host', '--surface=cli']]);
  });

  it('failures of the dialog and of opening are reported with their verbs', async () => {
    const h = await startHarness();
    await chooseFolder(h.context, agents.claudeCode, signIn(), async () => {
      throw new Error('no dialog');
    });
    h.bridge.answer('desktop open', { error: { code: 'QOR_OPEN', message: 'no terminal' } });
    await openApp(h.context, agents.claudeDesktop);
    expect(h.problems.map((p) => p.what)).toEqual(['main: pick folder for claude-code failed', 'main: open claude-desktop failed']);
    expect(h.toasts().map((t) => t.tone)).toEqual(['warning', 'warning']);
  });
});

describe('switching route', () => {
  function dialogs(confirm = true) {
    const d = {
      signIns: 0,
      asked: [] as SwitchCopy[],
      signIn: () => {
        d.signIns++;
      },
      confirm: async (copy: SwitchCopy) => {
        d.asked.push(copy);
        return confirm;
      },
    };
    return d;
  }

  it.each([
    ['own settings', 'own', '--route=own', 'main.toast.ownSwitched.claude-code', 'main.route.own'],
    ['the gateway', null, '--route=qor', 'main.toast.routeSwitched', 'main.route.gateway'],
    ['a custom route', corp, '--route=corp-eu', 'main.toast.routeSwitched', null],
  ] as const)('a connected agent switches to %s by connecting', async (_label, target, flag, toast, routeKey) => {
    const h = await startHarness();
    await switchRoute(h.context, agents.claudeCode, target, dialogs());
    expect(h.runs()).toEqual([['desktop', 'connect', 'claude-code', flag]]);
    const route = routeKey ? translate(routeKey) : 'Corp EU';
    expect(h.toasts().map((t) => t.message)).toEqual([translate(toast, { name: 'Claude Code', route })]);
  });

  it('a launch agent changes its default route instead, and cannot go back to settings it does not have', async () => {
    const h = await startHarness();
    await switchRoute(h.context, agents.qwen, corp, dialogs());
    await switchRoute(h.context, agents.qwen, null, dialogs());
    expect(h.runs()).toEqual([
      ['route', 'default', 'qwen', 'corp-eu', '--json'],
      ['route', 'default', 'qwen', 'qor', '--json'],
    ]);
    expect(h.toasts().map((t) => t.message)).toEqual([
      translate('main.toast.routeDefault', { name: 'Qwen Code', route: 'Corp EU' }),
      translate('main.toast.routeDefault', { name: 'Qwen Code', route: translate('main.route.gateway') }),
    ]);
    await switchRoute(h.context, agents.qwen, 'own', dialogs());
    expect(h.runs()).toHaveLength(2);
    expect(h.problems.map((p) => p.what)).toEqual(['main: switch route for qwen failed']);
  });

  it('asks first when connecting needs confirmation, and for sign-in before the gateway when signed out', async () => {
    const h = await startHarness(withAgent(overviews.signedOut, 'claude-desktop', { routes: [corp] }));
    const d = dialogs(false);
    await switchRoute(h.context, agents.claudeDesktop, null, d);
    expect(d.signIns).toBe(1);
    await switchRoute(h.context, agents.claudeDesktop, corp, d);
    expect(d.asked.map((c) => c.points.map((p) => p.title))).toEqual([['main.dialog.switch.app.title']]);
    expect(h.runs()).toEqual([]);
  });
});

describe('model and preference changes', () => {
  const effort = { key: 'effort', label: 'Reasoning effort', applies: 'new-session' as const };
  const high = { value: 'high', label: 'High' };

  it('a new model is toasted, then its conflicts as one lasting warning', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop set', { data: answers.setResult });
    const conflicts = await changeModel(h.context, agents.codex, 'gpt-5');
    expect(h.runs()).toEqual([['desktop', 'set', 'codex', 'model', 'gpt-5']]);
    expect(conflicts).toEqual(answers.setResult.conflicts);
    expect(h.toasts().map((t) => [t.tone, t.message, t.lasting ?? false])).toEqual([
      ['success', translate('main.toast.modelChanged', { name: 'Codex', model: 'gpt-5' }), false],
      ['warning', translate('config.prefs.conflict.toast', { detail: conflictText(answers.setResult.conflicts ?? []) }), true],
    ]);
  });

  it('a preference change names when it applies, from the answer over the field', async () => {
    const h = await startHarness();
    h.bridge.answerOnce('desktop set', { data: answers.setResult });
    h.bridge.answerOnce('desktop set', { data: answers.setResultPlain });
    await changePreference(h.context, agents.codex, effort, high);
    const cleared = await changePreference(h.context, agents.codex, effort, high);
    expect(cleared).toEqual([]);
    const params = { name: 'Codex', field: 'Reasoning effort', value: 'High' };
    expect(h.toasts().filter((t) => t.tone === 'success').map((t) => t.message)).toEqual([
      translate('config.prefs.toast.changed', { ...params, applies: translate('config.prefs.applies.restart') }),
      translate('config.prefs.toast.changed', { ...params, applies: translate('config.prefs.applies.new-session') }),
    ]);
  });

  it('a failed change is toasted and not kept on the agent', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop set', { error: { code: 'QOR_SET', message: 'read-only', hint: 'Unlock it' } });
    expect(await changePreference(h.context, agents.codex, effort, high)).toBeNull();
    expect(h.operation('codex').state).toBe('idle');
    expect(h.toasts().map((t) => t.message)).toEqual([`${translate('error.qor', { message: 'read-only', code: 'QOR_SET' })} Unlock it`]);
  });

  it('a change the status refuses is reported with the field in the verb', async () => {
    const h = await startHarness(withAgent(demoOverview, 'codex', { connection: 'unreadable' }));
    expect(await changePreference(h.context, agents.codex, effort, high)).toBeNull();
    expect(await changeModel(h.context, agents.codex, 'x')).toBeNull();
    expect(h.problems.map((p) => p.what)).toEqual(['main: set effort for codex failed', 'main: set model for codex failed']);
    expect(h.runs()).toEqual([]);
  });

  it('conflict text uses the reason when there is one', () => {
    const text = conflictText([
      { label: 'A', value: '1', reason: { text: 'why' } },
      { label: 'B', value: '2', reason: null },
    ]);
    expect(text).toBe(
      translate('config.prefs.conflict.item', { label: 'A', value: '1', reason: 'why' }) +
        translate('config.prefs.conflict.separator') +
        translate('config.prefs.conflict.itemPlain', { label: 'B', value: '2' }),
    );
  });
});
