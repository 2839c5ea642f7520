import { afterEach, describe, expect, it } from 'vitest';
import { translate } from '../catalog';
import type { DeleteOutcome } from '../records';
import type { ChosenSession } from './sessions';
import { startHarness, stopHarness } from './harness.testing';

afterEach(stopHarness);

const chosen = (n: number, dir = (i: number) => `/w/${i < 3 ? 'a' : 'b'}`): ChosenSession[] =>
  Array.from({ length: n }, (_, i) => ({ id: `s${i + 1}`, dir: dir(i), title: `Session ${i + 1}` }));

const deletedAll = (args: string[]) => ({
  data: {
    results: args.filter((a) => a.startsWith('--id=')).map((a) => ({ id: a.slice(5), status: 'deleted', reason: null })),
  },
});

describe('deleting sessions in batches', () => {
  it('25 sessions whose second batch fails: 10 answered, 10 unknown, 5 never sent', async () => {
    const h = await startHarness();
    h.bridge.answerOnce('desktop delete-sessions', deletedAll);
    h.bridge.answerOnce('desktop delete-sessions', { shell: { kind: 'timeout', seconds: 300 } });
    h.bridge.answerOnce('desktop delete-sessions', deletedAll);
    const report = await h.app.actions.deleteSessions('claude-code', chosen(25));

    expect(h.runs()).toHaveLength(2);
    expect(h.runs()[0]).toEqual([
      'desktop', 'delete-sessions', 'claude-code',
      '--dir=/w/a', '--id=s1', '--id=s2', '--id=s3',
      '--dir=/w/b', '--id=s4', '--id=s5', '--id=s6', '--id=s7', '--id=s8', '--id=s9', '--id=s10',
    ]);
    expect(h.runs()[1]?.filter((a) => a.startsWith('--id='))).toEqual(Array.from({ length: 10 }, (_, i) => `--id=s${i + 11}`));
    expect(report.deleted).toBe(10);
    expect(report.halted).toBe(true);
    expect(report.failures.map((f) => f.reason)).toEqual([...Array(10).fill('unknown-result'), ...Array(5).fill('not-sent')]);
    expect(report.failures[0]).toEqual({ id: 's11', title: 'Session 11', reason: 'unknown-result' });
    expect(h.toasts()).toEqual([expect.objectContaining({ tone: 'warning', message: translate('error.timeout', { seconds: 300 }) })]);
    expect(h.problems.map((p) => p.what)).toEqual(['actions: delete sessions claude-code stopped']);
    // Not tracked: no reload, no operation state.
    expect(h.operation('claude-code').state).toBe('idle');
  });

  it('sorts the results: deleted, already gone, failed with or without a reason, not named at all', async () => {
    const h = await startHarness();
    const results: DeleteOutcome[] = [
      { id: 's1', status: 'deleted', reason: null },
      { id: 's2', status: 'not-found', reason: null },
      { id: 's3', status: 'failed', reason: 'active' },
      { id: 's4', status: 'refused', reason: null },
    ];
    h.bridge.answer('desktop delete-sessions', { data: { results } });
    const report = await h.app.actions.deleteSessions('claude-code', chosen(5));
    expect(report).toEqual({
      deleted: 1,
      gone: 1,
      halted: false,
      stopped: null,
      failures: [
        { id: 's3', title: 'Session 3', reason: 'active' },
        { id: 's4', title: 'Session 4', reason: 'unspecified' },
        { id: 's5', title: 'Session 5', reason: 'unknown-result' },
      ],
    });
    expect(h.toasts()).toEqual([
      expect.objectContaining({ tone: 'warning', message: translate('main.delete.toast.partial.other', { failed: 3, total: 5 }) }),
    ]);
  });

  it.each([
    ['one deleted', ['deleted'], 'success', 'main.delete.toast.deleted.one', { count: 1, name: 'Claude Code' }],
    ['two deleted, one gone', ['deleted', 'deleted', 'not-found'], 'success', 'main.delete.toast.deleted.other', { count: 2, name: 'Claude Code' }],
    ['every one gone already', ['not-found', 'not-found'], 'warning', 'main.delete.toast.gone', {}],
    ['the one chosen failed', ['failed'], 'warning', 'main.delete.toast.partial.one', { failed: 1, total: 1 }],
  ])('toast when %s', async (_label, statuses, tone, key, params) => {
    const h = await startHarness();
    const results = statuses.map((status, i) => ({ id: `s${i + 1}`, status, reason: null }));
    h.bridge.answer('desktop delete-sessions', { data: { results } });
    await h.app.actions.deleteSessions('claude-code', chosen(statuses.length));
    expect(h.toasts().map((t) => [t.tone, t.message])).toEqual([[tone, translate(key, params)]]);
  });

  it('an answer of the wrong shape stops the run like a failed batch', async () => {
    const h = await startHarness();
    h.bridge.answer('desktop delete-sessions', { data: { nothing: true } });
    const report = await h.app.actions.deleteSessions('claude-code', chosen(3));
    expect(report.failures.map((f) => f.reason)).toEqual(['unknown-result', 'unknown-result', 'unknown-result']);
    expect(h.problems.map((p) => p.what)).toEqual(['actions: delete sessions claude-code stopped']);
    expect(h.toasts()).toEqual([expect.objectContaining({ tone: 'warning', message: translate('error.protocol') })]);
  });
});
