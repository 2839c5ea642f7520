// The program's own updates: check, download, install and restart.
import { IllegalMachineTransition } from './errors';

export interface Release {
  readonly version: string;
  readonly notes: string | null;
}

export type UpdateStage = 'check' | 'download' | 'relaunch';

export type UpdateState =
  | { readonly state: 'idle' }
  | { readonly state: 'checking'; readonly manual: boolean }
  | { readonly state: 'up-to-date' }
  | { readonly state: 'available'; readonly release: Release }
  | { readonly state: 'downloading'; readonly release: Release; readonly received: number; readonly total: number | null }
  | { readonly state: 'ready'; readonly release: Release }
  | { readonly state: 'failed'; readonly stage: UpdateStage; readonly error: unknown; readonly release: Release | null };

export type UpdateEvent =
  | { readonly type: 'check'; readonly manual: boolean }
  | { readonly type: 'found'; readonly release: Release }
  | { readonly type: 'none' }
  | { readonly type: 'failed'; readonly error: unknown }
  | { readonly type: 'download' }
  | { readonly type: 'reopen' }
  | { readonly type: 'progress'; readonly received: number; readonly total: number | null }
  | { readonly type: 'installed' };

export const UPDATE_IDLE: UpdateState = Object.freeze({ state: 'idle' });

export function mayCheck(state: UpdateState): boolean {
  return state.state === 'idle' || state.state === 'up-to-date' || (state.state === 'failed' && state.stage !== 'relaunch');
}

export function mayDownload(state: UpdateState): boolean {
  return state.state === 'available' || (state.state === 'failed' && state.stage === 'download' && state.release !== null);
}

export function mayRelaunch(state: UpdateState): boolean {
  return state.state === 'ready' || (state.state === 'failed' && state.stage === 'relaunch' && state.release !== null);
}

/** The release the updater knows of, if any (shown as a badge in the rail and the settings). */
export function knownRelease(state: UpdateState): Release | null {
  switch (state.state) {
    case 'available':
    case 'downloading':
    case 'ready':
    case 'failed':
      return state.release;
    default:
      return null;
  }
}

export function updateTransition(state: UpdateState, event: UpdateEvent): UpdateState {
  switch (state.state) {
    case 'idle':
    case 'up-to-date':
      if (event.type === 'check') return { state: 'checking', manual: event.manual };
      break;
    case 'checking':
      switch (event.type) {
        case 'check':
          // A manual request during an automatic check makes its failure visible.
          return event.manual && !state.manual ? { state: 'checking', manual: true } : state;
        case 'found':
          return { state: 'available', release: event.release };
        case 'none':
          return { state: 'up-to-date' };
        case 'failed':
          return state.manual ? { state: 'failed', stage: 'check', error: event.error, release: null } : UPDATE_IDLE;
      }
      break;
    case 'available':
    case 'failed':
      if (event.type === 'check' && mayCheck(state)) return { state: 'checking', manual: event.manual };
      if (event.type === 'download' && mayDownload(state)) {
        const release = knownRelease(state) as Release;
        return { state: 'downloading', release, received: 0, total: null };
      }
      if (event.type === 'reopen' && state.state === 'failed' && mayRelaunch(state)) {
        return { state: 'ready', release: state.release as Release };
      }
      break;
    case 'downloading':
      switch (event.type) {
        case 'progress':
          if (event.received === state.received && event.total === state.total) return state;
          return { ...state, received: event.received, total: event.total };
        case 'installed':
          return { state: 'ready', release: state.release };
        case 'failed':
          return { state: 'failed', stage: 'download', error: event.error, release: state.release };
      }
      break;
    case 'ready':
      if (event.type === 'failed') return { state: 'failed', stage: 'relaunch', error: event.error, release: state.release };
      break;
  }
  throw new IllegalMachineTransition('update', state.state, event.type);
}
