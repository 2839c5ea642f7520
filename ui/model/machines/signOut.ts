// Signing out, or cleaning up every connection first: confirmation, the steps one by one, and the end.
import { IllegalMachineTransition } from './errors';

export type SignOutKind = 'logout' | 'cleanup';

export type SignOutStep =
  | { readonly type: 'disconnect'; readonly agent: string; readonly name: string }
  | { readonly type: 'logout' };

export type SignOutState =
  | { readonly state: 'closed' }
  | { readonly state: 'confirming'; readonly kind: SignOutKind }
  | { readonly state: 'running'; readonly kind: SignOutKind; readonly steps: readonly SignOutStep[]; readonly current: number }
  | {
      readonly state: 'failed';
      readonly kind: SignOutKind;
      readonly steps: readonly SignOutStep[];
      readonly current: number;
      readonly error: unknown;
    }
  | { readonly state: 'done'; readonly kind: 'cleanup' };

export type SignOutEvent =
  | { readonly type: 'open'; readonly kind: SignOutKind }
  | { readonly type: 'close' }
  | { readonly type: 'start'; readonly steps: readonly SignOutStep[] }
  | { readonly type: 'failed'; readonly error: unknown }
  | { readonly type: 'advanced' };

export type StepStatus = 'done' | 'current' | 'failed' | 'pending';

export const SIGN_OUT_CLOSED: SignOutState = Object.freeze({ state: 'closed' });

export function signOutTransition(state: SignOutState, event: SignOutEvent): SignOutState {
  switch (state.state) {
    case 'closed':
      if (event.type === 'open') return { state: 'confirming', kind: event.kind };
      break;
    case 'confirming':
    case 'failed':
      if (event.type === 'close') return SIGN_OUT_CLOSED;
      if (event.type === 'start' && event.steps.length > 0) {
        return { state: 'running', kind: state.kind, steps: event.steps, current: 0 };
      }
      break;
    case 'running':
      if (event.type === 'failed') return { ...state, state: 'failed', error: event.error };
      if (event.type === 'advanced') {
        if (state.current + 1 < state.steps.length) return { ...state, current: state.current + 1 };
        return state.kind === 'cleanup' ? { state: 'done', kind: 'cleanup' } : SIGN_OUT_CLOSED;
      }
      break;
    case 'done':
      if (event.type === 'close') return SIGN_OUT_CLOSED;
      break;
  }
  throw new IllegalMachineTransition('sign-out', state.state, event.type);
}

/** How a step is shown while the steps run or after one failed. */
export function stepStatus(state: SignOutState, index: number): StepStatus {
  if (state.state !== 'running' && state.state !== 'failed') return 'pending';
  if (index < state.current) return 'done';
  if (index > state.current) return 'pending';
  return state.state === 'failed' ? 'failed' : 'current';
}
