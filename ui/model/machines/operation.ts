// The per-agent operation machine: one tool operation at a time, and a failure kept until dismissed.
import { IllegalTransition } from './errors';

export { IllegalTransition };

export type BusyState = 'connecting' | 'disconnecting' | 'installing' | 'uninstalling';

export type OperationState =
  | { readonly state: 'idle' }
  | { readonly state: BusyState }
  | { readonly state: 'failed'; readonly error: unknown; readonly from: BusyState };

export type StartEvent = 'connect' | 'disconnect' | 'install' | 'uninstall';
export type OperationEvent = StartEvent | 'succeeded' | 'failed' | 'dismiss';

export const IDLE: OperationState = Object.freeze({ state: 'idle' });

function busyStateOf(event: OperationEvent): BusyState | null {
  switch (event) {
    case 'connect':
      return 'connecting';
    case 'disconnect':
      return 'disconnecting';
    case 'install':
      return 'installing';
    case 'uninstall':
      return 'uninstalling';
    default:
      return null;
  }
}

export function isBusy(state: OperationState): state is { readonly state: BusyState } {
  return state.state !== 'idle' && state.state !== 'failed';
}

/** The next operation state; `error` is the failure carried by a `failed` event. */
export function operationTransition(current: OperationState, event: OperationEvent, error?: unknown): OperationState {
  switch (current.state) {
    case 'idle': {
      const next = busyStateOf(event);
      if (next) return { state: next };
      break;
    }
    case 'failed':
      if (event === 'dismiss') return IDLE;
      break;
    default:
      if (event === 'succeeded') return IDLE;
      if (event === 'failed') return { state: 'failed', error, from: current.state };
  }
  throw new IllegalTransition(current.state, event);
}
