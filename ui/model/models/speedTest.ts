// Speed tests of the gateway's models: one run at a time per window, its budget, and how results read.
import { speedTestTimeoutMs, type ToolApi } from '../../client/toolApi';
import { translate, translateMessage } from '../catalog';
import { formatDuration, formatRate, relativeTime } from '../format';
import { INITIAL_SPEED, speedTransition, type Measurement, type SpeedEvent, type SpeedState, type SpeedTarget } from '../machines/speed';
import { logProblem } from '../problems';
import type { SpeedReport, SpeedResult } from '../records';
import { createStore, type ReadableStore } from '../store';

export const EXPLAINED_KEY = 'qor.speedtest.explained';

/** Start-up, then 30 s for one model or 60 s for the default set, then a margin for the report. */
export function speedBudgetMs(target: SpeedTarget): number {
  return speedTestTimeoutMs(target.kind === 'model' ? 1 : 0);
}

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

export interface SpeedTester extends ReadableStore<SpeedState> {
  /** Starts a run unless one is running; remembers that the billing was explained. */
  start(target: SpeedTarget): void;
  /** The user has started a speed test at some time, here or in an earlier run of the program. */
  explained(): boolean;
}

export interface SpeedTesterOptions {
  readonly tool: Pick<ToolApi, 'speedtest'>;
  readonly clock?: () => number;
  readonly storage?: Storage | null;
}

function defaultStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function createSpeedTester(options: SpeedTesterOptions): SpeedTester {
  const clock = options.clock ?? Date.now;
  const storage = options.storage === undefined ? defaultStorage() : options.storage;
  const store = createStore<SpeedState, SpeedEvent>(INITIAL_SPEED, speedTransition);
  let explainedHere = false;

  function explain(): void {
    explainedHere = true;
    try {
      storage?.setItem(EXPLAINED_KEY, '1');
    } catch (error) {
      logProblem('speedtest: could not remember the billing notice', error);
    }
  }

  return {
    subscribe: store.subscribe,
    getSnapshot: store.getSnapshot,
    explained() {
      if (explainedHere) return true;
      try {
        return storage?.getItem(EXPLAINED_KEY) === '1';
      } catch {
        return false;
      }
    },
    start(target) {
      explain();
      if (store.getSnapshot().run.status === 'running') return;
      store.dispatch({ type: 'started', target });
      const models = target.kind === 'model' ? [target.model] : [];
      let request: Promise<SpeedReport>;
      try {
        request = options.tool.speedtest(models, speedBudgetMs(target));
      } catch (error) {
        request = Promise.reject(error);
      }
      request.then(
        (report) => store.dispatch({ type: 'finished', report, at: clock() }),
        (error: unknown) => {
          logProblem('speedtest: the run failed', target, error);
          store.dispatch({ type: 'crashed', error, at: clock() });
        },
      );
    },
  };
}

const testers = new WeakMap<object, SpeedTester>();

/** The window's one speed tester, made on first use and kept as long as the window's application. */
export function speedTesterOf(app: { readonly tool: Pick<ToolApi, 'speedtest'>; readonly clock: () => number }): SpeedTester {
  let tester = testers.get(app);
  if (!tester) {
    tester = createSpeedTester({ tool: app.tool, clock: app.clock });
    testers.set(app, tester);
  }
  return tester;
}

export type ModelSpeed = { readonly status: 'idle' } | { readonly status: 'running' } | Measurement;

const IDLE = Object.freeze({ status: 'idle' as const });
const RUNNING = Object.freeze({ status: 'running' as const });

/** Running while the run targets the model itself, else its last measurement, else idle. */
export function modelSpeed(state: SpeedState, model: string): ModelSpeed {
  if (state.run.status === 'running' && state.run.target.kind === 'model' && state.run.target.model === model) return RUNNING;
  return state.measured.get(model) ?? IDLE;
}

export const DASH = '—';

function duration(milliseconds: number | null | undefined): string {
  return typeof milliseconds === 'number' && Number.isFinite(milliseconds) ? formatDuration(milliseconds) : DASH;
}

export interface SpeedText {
  /** The first-token time, then " · " and the rate when known. */
  readonly label: string;
  /** The hover text. */
  readonly title: string;
}

export function measuredText(result: SpeedResult, at: number, now: number): SpeedText {
  const first = duration(result.ttftMs);
  let label = translate('models.speed.first', { time: first });
  if (typeof result.tokensPerSecond === 'number' && Number.isFinite(result.tokensPerSecond)) label += ` · ${formatRate(result.tokensPerSecond)}`;
  const when = translateMessage(relativeTime(at, now));
  return { label, title: translate('models.speed.detail', { first, total: duration(result.totalMs), when }) };
}

const FAILURE_BY_CODE: Readonly<Record<string, string>> = {
  QOR_RATE_LIMITED: 'models.speed.failure.rateLimited',
  QOR_SPEEDTEST_TIMEOUT: 'models.speed.failure.timeout',
  QOR_SPEEDTEST_UNSUPPORTED: 'models.speed.failure.unsupported',
};

function field(error: unknown, name: string): unknown {
  return typeof error === 'object' && error !== null ? (error as Record<string, unknown>)[name] : undefined;
}

/** The label key of a failed model: by its code, else rate limited for a 429 answer, else a plain failure. */
export function failureLabel(error: unknown): string {
  const code = field(error, 'code');
  if (typeof code === 'string' && Object.prototype.hasOwnProperty.call(FAILURE_BY_CODE, code)) return FAILURE_BY_CODE[code]!;
  return field(error, 'status') === 429 ? 'models.speed.failure.rateLimited' : 'models.speed.failure.other';
}

export function failureMessage(error: unknown): string {
  const message = field(error, 'message');
  return typeof message === 'string' ? message : String(error);
}

export function failureTitle(error: unknown, at: number, now: number): string {
  return translate('models.speed.failure.detail', { message: failureMessage(error), when: translateMessage(relativeTime(at, now)) });
}

export type SummaryView =
  | { readonly kind: 'running'; readonly line: string }
  | { readonly kind: 'done'; readonly line: string; readonly target: SpeedTarget }
  | { readonly kind: 'failed'; readonly error: unknown; readonly target: SpeedTarget }
  | { readonly kind: 'billing' }
  | { readonly kind: 'none' };

/** The summary line of the models page: the running run, else the last run, else the billing notice until explained. */
export function speedSummary(state: SpeedState, explained: boolean, now: number): SummaryView {
  if (state.run.status === 'running') {
    const target = state.run.target;
    return {
      kind: 'running',
      line: target.kind === 'model' ? translate('models.speed.running.model', { model: target.model }) : translate('models.speed.running.default'),
    };
  }
  const summary = state.summary;
  if (summary.status === 'done') {
    const tested = summary.count === 1 ? translate('models.speed.tested.one') : translate('models.speed.tested.many', { count: summary.count });
    const when = translateMessage(relativeTime(summary.at, now));
    return { kind: 'done', target: summary.target, line: translate('models.speed.summary', { connect: duration(summary.connectMs), tested, when }) };
  }
  if (summary.status === 'failed') return { kind: 'failed', error: summary.error, target: summary.target };
  return explained ? { kind: 'none' } : { kind: 'billing' };
}
