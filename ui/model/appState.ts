// The state of one window's main store and its transition function.
import type { Overview } from './records';
import { IDLE, operationTransition, type OperationEvent, type OperationState } from './machines/operation';

export type View = 'agent' | 'login' | 'doctor' | 'models' | 'usage';
export type SettingsSection = 'general' | 'routes' | 'account' | 'about';

export type OverviewState =
  | { readonly status: 'loading' }
  | { readonly status: 'ready'; readonly overview: Overview; readonly remembered?: boolean }
  | { readonly status: 'failed'; readonly error: unknown };

export type OverviewEvent =
  | { readonly type: 'requested' }
  | { readonly type: 'remembered'; readonly overview: Overview }
  | { readonly type: 'loaded'; readonly overview: Overview }
  | { readonly type: 'failed'; readonly error: unknown };

export interface ToastAction {
  readonly label: string;
  readonly run: () => unknown;
}

export interface ToastInput {
  readonly tone: 'success' | 'warning';
  /** Already translated. */
  readonly message: string;
  /** Stays until closed. */
  readonly lasting?: boolean;
  readonly action?: ToastAction;
}

export interface Toast extends ToastInput {
  readonly id: number;
}

export interface AppState {
  readonly overview: OverviewState;
  readonly selected: string | null;
  readonly view: View;
  readonly settings: SettingsSection | null;
  /** Only agents whose operation is not idle have an entry. */
  readonly operations: ReadonlyMap<string, OperationState>;
  /** Oldest first. */
  readonly toasts: readonly Toast[];
  readonly nextToast: number;
}

export type AppEvent =
  | { readonly type: 'overview'; readonly event: OverviewEvent }
  | { readonly type: 'selected'; readonly agent: string | null }
  | { readonly type: 'viewed'; readonly view: View }
  | { readonly type: 'settings-opened'; readonly section?: SettingsSection | null }
  | { readonly type: 'settings-closed' }
  | { readonly type: 'operation'; readonly agent: string; readonly event: OperationEvent; readonly error?: unknown }
  | { readonly type: 'toasted'; readonly toast: ToastInput }
  | { readonly type: 'toast-dismissed'; readonly id: number };

export const LOADING: OverviewState = Object.freeze({ status: 'loading' });

export function initialAppState(): AppState {
  return {
    overview: LOADING,
    selected: null,
    view: 'agent',
    settings: null,
    operations: new Map(),
    toasts: [],
    nextToast: 1,
  };
}

/**
 * Structural equality of JSON-like values: same value, or objects of the same kind (list or not)
 * with the same keys whose values are equal in turn.
 */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b || (Number.isNaN(a) && Number.isNaN(b))) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keysA = Object.keys(a);
  const keysB = Object.keys(b);
  if (keysA.length !== keysB.length) return false;
  const hasOwn = Object.prototype.hasOwnProperty;
  for (const key of keysA) {
    if (!hasOwn.call(b, key)) return false;
    if (!deepEqual((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key])) return false;
  }
  return true;
}

export function overviewTransition(state: OverviewState, event: OverviewEvent): OverviewState {
  switch (event.type) {
    case 'requested':
      // A shown overview is never blanked by a refresh.
      return state.status === 'ready' || state.status === 'loading' ? state : LOADING;
    case 'remembered':
      return state.status === 'loading' ? { status: 'ready', overview: event.overview, remembered: true } : state;
    case 'loaded':
      if (state.status === 'ready' && !state.remembered && deepEqual(state.overview, event.overview)) return state;
      return { status: 'ready', overview: event.overview };
    case 'failed':
      if (state.status === 'failed' && state.error === event.error) return state;
      return { status: 'failed', error: event.error };
  }
}

/** The operation state of an agent; an agent without an entry is idle. */
export function operationOf(state: AppState, agent: string): OperationState {
  return state.operations.get(agent) ?? IDLE;
}

export function appTransition(state: AppState, event: AppEvent): AppState {
  switch (event.type) {
    case 'overview': {
      const overview = overviewTransition(state.overview, event.event);
      return overview === state.overview ? state : { ...state, overview };
    }
    case 'selected':
      if (state.selected === event.agent && state.view === 'agent' && state.settings === null) return state;
      return { ...state, selected: event.agent, view: 'agent', settings: null };
    case 'viewed':
      if (state.view === event.view && state.settings === null) return state;
      return { ...state, view: event.view, settings: null };
    case 'settings-opened': {
      const settings = event.section ?? state.settings ?? 'general';
      return settings === state.settings ? state : { ...state, settings };
    }
    case 'settings-closed':
      return state.settings === null ? state : { ...state, settings: null };
    case 'operation': {
      const current = operationOf(state, event.agent);
      const next = operationTransition(current, event.event, event.error);
      if (next === current) return state;
      const operations = new Map(state.operations);
      if (next.state === 'idle') operations.delete(event.agent);
      else operations.set(event.agent, next);
      return { ...state, operations };
    }
    case 'toasted': {
      // The same message shown again moves to the end under a new id instead of stacking up.
      const kept = state.toasts.filter((toast) => toast.message !== event.toast.message);
      return {
        ...state,
        toasts: [...kept, { ...event.toast, id: state.nextToast }],
        nextToast: state.nextToast + 1,
      };
    }
    case 'toast-dismissed': {
      const toasts = state.toasts.filter((toast) => toast.id !== event.id);
      return toasts.length === state.toasts.length ? state : { ...state, toasts };
    }
  }
}
