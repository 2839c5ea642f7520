import { afterEach, describe, expect, it } from 'vitest';
import type { ScriptedAnswer } from '../../tests/fakeBridge';
import { agents, answers } from '../../tests/fixtures';
import { translate } from '../catalog';
import { installWithResume, startInstall, type ProgressEvent } from './install';
import { startHarness, stopHarness, type Harness } from './harness.testing';

afterEach(stopHarness);

const progress = (received: number) => ({ type: 'progress', received, total: 1000, at: received });
const downloadBroke = (...bytes: number[]): ScriptedAnswer => ({
  error: { code: 'QOR_INSTALL_DOWNLOAD_FAILED', message: 'download broke off' },
  progress: bytes.map(progress),
});
const done: ScriptedAnswer = { data: answers.installResult, progress: [] };

function recorder() {
  const events: Array<[string, string, ProgressEvent]> = [];
  return { events, record: (agentId: string, track: string, event: ProgressEvent) => events.push([agentId, track, event]) };
}

async function install(h: Harness, attempts: ScriptedAnswer[], surface?: 'app' | 'cli') {
  for (const a of attempts) h.bridge.answerOnce('desktop install', a);
  const r = recorder();
  const outcome = await installWithResume(h.context, agents.workbuddy, { surface: surface ?? null }, r.record);
  return { outcome, events: r.events, runs: h.runs().length };
}

describe('install resumption', () => {
  it.each([
    ['bytes on every attempt resumes each time', [downloadBroke(100), downloadBroke(200), downloadBroke(300), downloadBroke(400), done], 5, true],
    ['two attempts in a row without new bytes stop', [downloadBroke(100), downloadBroke(100), downloadBroke(50), done], 3, false],
    ['a new byte count resets the count', [downloadBroke(100), downloadBroke(), downloadBroke(150), downloadBroke(), done], 5, true],
    ['no byte ever received never resumes', [downloadBroke(0), done], 1, false],
    ['another tool error is not resumed', [{ ...downloadBroke(100), error: { code: 'QOR_INSTALL_FAILED', message: 'nope' } }, done], 1, false],
    ['a stall after bytes resumes', [downloadBroke(100), { shell: { kind: 'stalled', seconds: 600 } }, done], 3, true],
    ['a refused run is not resumed', [downloadBroke(100), { shell: { kind: 'spawn', detail: 'gone' } }, done], 2, false],
  ] as const)('%s', async (_label, attempts, runs, ok) => {
    const h = await startHarness();
    const result = await install(h, [...attempts]);
    expect(result.runs).toBe(runs);
    expect(result.outcome.ok).toBe(ok);
    // Between attempts the failure is dismissed; the last one stays on the agent.
    expect(h.operation('workbuddy').state).toBe(ok ? 'idle' : 'failed');
    const resumes = h.problems.filter((p) => p.what === 'main: install workbuddy interrupted, resuming');
    expect(resumes).toHaveLength(runs - 1);
  });

  it('records one began, then every event of every attempt under the same track', async () => {
    const h = await startHarness();
    const { events } = await install(h, [downloadBroke(10, 20), { data: answers.installResult, progress: [progress(30)] }], 'app');
    expect(events).toEqual([
      ['workbuddy', 'install:app', { type: 'began' }],
      ['workbuddy', 'install:app', progress(10)],
      ['workbuddy', 'install:app', progress(20)],
      ['workbuddy', 'install:app', progress(30)],
    ]);
    expect(h.runs()).toEqual([
      ['desktop', 'install', 'workbuddy', '--surface=app'],
      ['desktop', 'install', 'workbuddy', '--surface=app'],
    ]);
  });

  it('a final failure shows no toast', async () => {
    const h = await startHarness();
    await install(h, [downloadBroke(0)]);
    expect(h.toasts()).toEqual([]);
  });

  it.each([
    ['none', answers.installResults.ok, 'main.toast.installed', false],
    ['installer', answers.installResults.installer, 'main.toast.installerOpened', true],
    ['app', answers.installResults.app, 'main.toast.appRevealed', true],
    ['page', answers.installResults.page, 'main.toast.downloadPageOpened', false],
  ])('success with handoff %s', async (_label, result, key, lasting) => {
    const h = await startHarness();
    await install(h, [{ data: result, progress: [] }]);
    expect(h.toasts().map((t) => [t.tone, t.message, t.lasting ?? false])).toEqual([
      ['success', translate(key, { name: 'WorkBuddy' }), lasting],
    ]);
  });

  it('prepare resumes the same way and ends with a lasting toast', async () => {
    const h = await startHarness();
    h.bridge.answerOnce('desktop prepare', downloadBroke(5));
    h.bridge.answerOnce('desktop prepare', { data: answers.installResults.prepared, progress: [] });
    const r = recorder();
    const outcome = await installWithResume(h.context, agents.claudeDesktop, { prepare: true }, r.record);
    expect(outcome.ok).toBe(true);
    expect(h.runs()).toEqual([
      ['desktop', 'prepare', 'claude-desktop'],
      ['desktop', 'prepare', 'claude-desktop'],
    ]);
    expect(r.events[0]).toEqual(['claude-desktop', 'prepare', { type: 'began' }]);
    expect(h.toasts()).toEqual([expect.objectContaining({ message: translate('main.toast.codePrepared'), lasting: true })]);
  });
});

describe('starting an install from the page', () => {
  it('dismisses a failure still shown, then installs', async () => {
    const h = await startHarness();
    await install(h, [downloadBroke(0)]);
    expect(h.operation('workbuddy').state).toBe('failed');
    h.bridge.answerOnce('desktop install', done);
    await startInstall(h.context, agents.workbuddy, {}, () => undefined);
    expect(h.operation('workbuddy').state).toBe('idle');
  });

  it('reports an install the status refuses with the verb install', async () => {
    const h = await startHarness();
    await startInstall(h.context, agents.amp, {}, () => undefined);
    expect(h.runs()).toEqual([]);
    expect(h.problems.map((p) => p.what)).toEqual(['main: install amp failed']);
    expect(h.toasts()).toEqual([expect.objectContaining({ tone: 'warning', message: translate('error.unexpected') })]);
  });
});
