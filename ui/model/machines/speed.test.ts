import type { SpeedReport, SpeedResult } from '../records';
import { expectIllegal } from './illegal.testing';
import { INITIAL_SPEED, speedTransition, type SpeedEvent } from './speed';

const result = (model: string, extra: Partial<SpeedResult> = {}): SpeedResult => ({
  model,
  ok: true,
  ttftMs: 300,
  totalMs: 900,
  tokensPerSecond: 40,
  ...extra,
});

const running = speedTransition(INITIAL_SPEED, { type: 'started', target: { kind: 'default' } });

describe('speed machine', () => {
  it('records each result by its model, measured or failed, and summarises the run', () => {
    const error = { code: 'QOR_RATE_LIMITED', message: 'slow down' };
    const report: SpeedReport = {
      connectMs: 120,
      results: [
        result('a'),
        result('b', { ok: false, error, ttftMs: null, totalMs: null, tokensPerSecond: null }),
        // Not ok but no error: still counts as measured.
        result('c', { ok: false }),
      ],
    };
    const done = speedTransition(running, { type: 'finished', report, at: 5000 });
    expect(done.run).toEqual({ status: 'idle' });
    expect(done.measured.get('a')).toEqual({ status: 'done', result: report.results[0], at: 5000 });
    expect(done.measured.get('b')).toEqual({ status: 'failed', error, at: 5000 });
    expect(done.measured.get('c')?.status).toBe('done');
    expect(done.summary).toEqual({ status: 'done', target: { kind: 'default' }, connectMs: 120, count: 3, at: 5000 });
  });

  it('replaces an older measurement of the same model and keeps the others', () => {
    const first = speedTransition(running, { type: 'finished', report: { connectMs: 1, results: [result('a'), result('b')] }, at: 1 });
    const again = speedTransition(first, { type: 'started', target: { kind: 'model', model: 'a' } });
    const second = speedTransition(again, { type: 'finished', report: { connectMs: 2, results: [result('a', { ttftMs: 10 })] }, at: 2 });
    expect(second.measured.get('a')).toMatchObject({ at: 2 });
    expect(second.measured.get('b')).toMatchObject({ at: 1 });
    expect(second.summary).toMatchObject({ target: { kind: 'model', model: 'a' }, count: 1 });
  });

  it('keeps measurements when a run crashes', () => {
    const first = speedTransition(running, { type: 'finished', report: { connectMs: 1, results: [result('a')] }, at: 1 });
    const again = speedTransition(first, { type: 'started', target: { kind: 'default' } });
    const boom = new Error('timeout');
    const crashed = speedTransition(again, { type: 'crashed', error: boom, at: 9 });
    expect(crashed.run.status).toBe('idle');
    expect(crashed.measured).toBe(first.measured);
    expect(crashed.summary).toEqual({ status: 'failed', target: { kind: 'default' }, error: boom, at: 9 });
  });

  it('ignores a start while running', () => {
    expect(speedTransition(running, { type: 'started', target: { kind: 'model', model: 'x' } })).toBe(running);
  });

  it.each<SpeedEvent>([
    { type: 'finished', report: { connectMs: 0, results: [] }, at: 0 },
    { type: 'crashed', error: null, at: 0 },
  ])('$type while idle is illegal', (event) => {
    expectIllegal(() => speedTransition(INITIAL_SPEED, event), 'speed', 'idle', event.type);
  });
});
