import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../catalog';
import { deferred, settle } from '../overview/fakes.testing';
import { setLogSink } from '../problems';
import type { SpeedReport, SpeedResult } from '../records';
import {
  EXPLAINED_KEY,
  createSpeedTester,
  failureLabel,
  failureTitle,
  measuredText,
  modelSpeed,
  speedBudgetMs,
  speedSummary,
} from './speedTest';

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => void items.set(key, value), items };
}

function testerWith(storage = memoryStorage()) {
  const runs: { models: readonly string[]; timeoutMs: number | undefined; answer: ReturnType<typeof deferred<SpeedReport>> }[] = [];
  const tool = {
    speedtest: vi.fn((models: readonly string[] = [], timeoutMs?: number) => {
      const answer = deferred<SpeedReport>();
      runs.push({ models, timeoutMs, answer });
      return answer.promise;
    }),
  };
  let now = 1_000;
  const tester = createSpeedTester({ tool, clock: () => now, storage });
  return { tester, runs, storage, advance: (ms: number) => (now += ms) };
}

const result = (model: string, extra: Partial<SpeedResult> = {}): SpeedResult => ({ model, ok: true, ttftMs: 612.4, totalMs: 2310.9, tokensPerSecond: 71.3, ...extra });

afterEach(() => setLogSink(null));

describe('running speed tests', () => {
  it('budgets 55 s for one model and 85 s for the default set', () => {
    expect(speedBudgetMs({ kind: 'model', model: 'gpt-5' })).toBe(55_000);
    expect(speedBudgetMs({ kind: 'default' })).toBe(85_000);
  });

  it('runs the target with its budget, remembers the billing notice, and ignores a second start', async () => {
    const { tester, runs, storage } = testerWith();
    expect(tester.explained()).toBe(false);
    tester.start({ kind: 'model', model: 'gpt-5' });
    tester.start({ kind: 'default' });
    expect(runs.map((r) => [r.models, r.timeoutMs])).toEqual([[['gpt-5'], 55_000]]);
    expect(storage.items.get(EXPLAINED_KEY)).toBe('1');
    expect(tester.explained()).toBe(true);
    expect(modelSpeed(tester.getSnapshot(), 'gpt-5')).toEqual({ status: 'running' });
    expect(modelSpeed(tester.getSnapshot(), 'claude-opus-4-1')).toEqual({ status: 'idle' });

    runs[0]!.answer.resolve({ connectMs: 84.6, results: [result('gpt-5')] });
    await settle();
    const state = tester.getSnapshot();
    expect(state.run).toEqual({ status: 'idle' });
    expect(modelSpeed(state, 'gpt-5')).toMatchObject({ status: 'done', at: 1_000 });
    expect(state.summary).toMatchObject({ status: 'done', target: { kind: 'model', model: 'gpt-5' }, count: 1 });
  });

  it('a default run passes no model; a crash is logged and kept in the summary', async () => {
    const problems: string[] = [];
    setLogSink((what) => void problems.push(what));
    const { tester, runs } = testerWith();
    tester.start({ kind: 'default' });
    expect(runs[0]!.models).toEqual([]);
    expect(runs[0]!.timeoutMs).toBe(85_000);
    runs[0]!.answer.reject(new Error('boom'));
    await settle();
    expect(problems).toEqual(['speedtest: the run failed']);
    expect(tester.getSnapshot().summary).toMatchObject({ status: 'failed', target: { kind: 'default' } });
    // A new run may start after a crash.
    tester.start({ kind: 'default' });
    expect(runs).toHaveLength(2);
  });

  it('an explanation stored by an earlier run of the program counts, and a refused storage does not break a start', () => {
    expect(testerWith(memoryStorage({ [EXPLAINED_KEY]: '1' })).tester.explained()).toBe(true);
    const refusing = { getItem: () => null, setItem: () => { throw new Error('quota'); } };
    const { tester, runs } = testerWith(refusing as never);
    tester.start({ kind: 'default' });
    expect(runs).toHaveLength(1);
    expect(tester.explained()).toBe(true);
  });
});

describe('labels', () => {
  it.each([
    ['QOR_RATE_LIMITED', 429, 'models.speed.failure.rateLimited'],
    ['QOR_SPEEDTEST_TIMEOUT', undefined, 'models.speed.failure.timeout'],
    ['QOR_SPEEDTEST_UNSUPPORTED', 400, 'models.speed.failure.unsupported'],
    ['QOR_PROVIDER_BUSY', 429, 'models.speed.failure.rateLimited'],
    ['QOR_UPSTREAM', 502, 'models.speed.failure.other'],
    ['QOR_SPEEDTEST_TIMEOUT', 429, 'models.speed.failure.timeout'],
  ])('%s with status %s reads %s', (code, status, key) => {
    expect(failureLabel({ code, message: 'm', ...(status === undefined ? {} : { status }) })).toBe(key);
  });

  it('a failure that is not an error record still gets a label and a tooltip', () => {
    expect(failureLabel(null)).toBe('models.speed.failure.other');
    expect(failureTitle({ message: 'Too many requests' }, 0, 30_000)).toBe(
      translate('models.speed.failure.detail', { message: 'Too many requests', when: translate('time.justNow') }),
    );
  });

  it('shows the first token, the rate when known, and dashes for unknown times', () => {
    const text = measuredText(result('a'), 0, 120_000);
    expect(text.label).toBe(`${translate('models.speed.first', { time: '612 ms' })} · 71 tok/s`);
    expect(text.title).toBe(translate('models.speed.detail', { first: '612 ms', total: '2.3 s', when: translate('time.minutes', { count: 2 }) }));
    const bare = measuredText(result('b', { ok: false, ttftMs: null, totalMs: null, tokensPerSecond: null }), 0, 0);
    expect(bare.label).toBe(translate('models.speed.first', { time: '—' }));
    expect(bare.title).toContain('—');
  });
});

describe('the summary line', () => {
  const idle = { run: { status: 'idle' as const }, measured: new Map(), summary: { status: 'none' as const } };

  it('shows the billing notice until explained, then nothing', () => {
    expect(speedSummary(idle, false, 0)).toEqual({ kind: 'billing' });
    expect(speedSummary(idle, true, 0)).toEqual({ kind: 'none' });
  });

  it('names what runs, then what was tested', () => {
    expect(speedSummary({ ...idle, run: { status: 'running', target: { kind: 'model', model: 'gpt-5' } } }, true, 0)).toEqual({
      kind: 'running',
      line: translate('models.speed.running.model', { model: 'gpt-5' }),
    });
    expect(speedSummary({ ...idle, run: { status: 'running', target: { kind: 'default' } } }, true, 0)).toMatchObject({
      line: translate('models.speed.running.default'),
    });
    const done = (count: number) => ({ ...idle, summary: { status: 'done' as const, target: { kind: 'default' as const }, connectMs: 84.6, count, at: 0 } });
    expect(speedSummary(done(1), true, 0)).toMatchObject({
      kind: 'done',
      line: translate('models.speed.summary', { connect: '85 ms', tested: translate('models.speed.tested.one'), when: translate('time.justNow') }),
    });
    expect(speedSummary(done(5), true, 0)).toMatchObject({
      line: translate('models.speed.summary', { connect: '85 ms', tested: translate('models.speed.tested.many', { count: 5 }), when: translate('time.justNow') }),
    });
  });
});
