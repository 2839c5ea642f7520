// Model speed tests: one run at a time, the latest measurement per model, and a summary of the last run.
import { isMeasured, type SpeedReport, type SpeedResult } from '../records';
import { IllegalMachineTransition } from './errors';

export type SpeedTarget = { readonly kind: 'default' } | { readonly kind: 'model'; readonly model: string };

export type Measurement =
  | { readonly status: 'done'; readonly result: SpeedResult; readonly at: number }
  | { readonly status: 'failed'; readonly error: unknown; readonly at: number };

export type SpeedSummary =
  | { readonly status: 'none' }
  | { readonly status: 'done'; readonly target: SpeedTarget; readonly connectMs: number; readonly count: number; readonly at: number }
  | { readonly status: 'failed'; readonly target: SpeedTarget; readonly error: unknown; readonly at: number };

export interface SpeedState {
  readonly run: { readonly status: 'idle' } | { readonly status: 'running'; readonly target: SpeedTarget };
  readonly measured: ReadonlyMap<string, Measurement>;
  readonly summary: SpeedSummary;
}

export type SpeedEvent =
  | { readonly type: 'started'; readonly target: SpeedTarget }
  | { readonly type: 'finished'; readonly report: SpeedReport; readonly at: number }
  | { readonly type: 'crashed'; readonly error: unknown; readonly at: number };

const RUN_IDLE = Object.freeze({ status: 'idle' as const });

export const INITIAL_SPEED: SpeedState = Object.freeze({
  run: RUN_IDLE,
  measured: new Map<string, Measurement>(),
  summary: Object.freeze({ status: 'none' as const }),
});

export function speedTransition(state: SpeedState, event: SpeedEvent): SpeedState {
  switch (event.type) {
    case 'started':
      if (state.run.status === 'running') return state;
      return { ...state, run: { status: 'running', target: event.target } };
    case 'finished': {
      if (state.run.status !== 'running') break;
      const measured = new Map(state.measured);
      for (const result of event.report.results) {
        measured.set(
          result.model,
          isMeasured(result)
            ? { status: 'done', result, at: event.at }
            : { status: 'failed', error: result.error, at: event.at },
        );
      }
      return {
        run: RUN_IDLE,
        measured,
        summary: {
          status: 'done',
          target: state.run.target,
          connectMs: event.report.connectMs,
          count: event.report.results.length,
          at: event.at,
        },
      };
    }
    case 'crashed':
      if (state.run.status !== 'running') break;
      return {
        ...state,
        run: RUN_IDLE,
        summary: { status: 'failed', target: state.run.target, error: event.error, at: event.at },
      };
  }
  throw new IllegalMachineTransition('speed', state.run.status, event.type);
}
