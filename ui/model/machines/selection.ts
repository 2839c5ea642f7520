// Sessions chosen for deletion, the confirmation in front of deleting them, and what failed.
import { IllegalMachineTransition } from './errors';

export interface SelectionFailure {
  readonly id: string;
  readonly title?: string | null;
  readonly reason: string;
}

export type SelectionState =
  | { readonly state: 'idle'; readonly ids: readonly string[]; readonly failures: readonly SelectionFailure[] }
  | { readonly state: 'confirming'; readonly ids: readonly string[] }
  | { readonly state: 'deleting'; readonly ids: readonly string[] };

export type SelectionEvent =
  | { readonly type: 'toggled'; readonly id: string }
  | { readonly type: 'picked'; readonly ids: readonly string[]; readonly on: boolean }
  | { readonly type: 'cleared' }
  | { readonly type: 'asked'; readonly ids: readonly string[] }
  | { readonly type: 'declined' }
  | { readonly type: 'confirmed' }
  | { readonly type: 'settled'; readonly failures: readonly SelectionFailure[] }
  | { readonly type: 'listed'; readonly ids: readonly string[] | null };

export const EMPTY_SELECTION: SelectionState = Object.freeze({ state: 'idle', ids: [], failures: [] });

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

/** Idle with these ids and failures; the empty selection when no id is left; `current` when nothing differs. */
function idleOf(current: SelectionState, ids: readonly string[], failures: readonly SelectionFailure[]): SelectionState {
  if (ids.length === 0) return current.state === 'idle' && current.ids.length === 0 && current.failures.length === 0 ? current : EMPTY_SELECTION;
  if (current.state === 'idle' && sameList(current.ids, ids) && sameList(current.failures, failures)) return current;
  return { state: 'idle', ids, failures };
}

function illegal(state: SelectionState, event: SelectionEvent): never {
  throw new IllegalMachineTransition('selection', state.state, event.type);
}

export function selectionTransition(state: SelectionState, event: SelectionEvent): SelectionState {
  if (event.type === 'listed') return applyListed(state, event.ids);
  switch (state.state) {
    case 'idle':
      switch (event.type) {
        case 'toggled':
          return idleOf(
            state,
            state.ids.includes(event.id) ? state.ids.filter((id) => id !== event.id) : [...state.ids, event.id],
            state.failures,
          );
        case 'picked': {
          const given = new Set(event.ids);
          const rest = state.ids.filter((id) => !given.has(id));
          return idleOf(state, event.on ? [...rest, ...event.ids] : rest, state.failures);
        }
        case 'cleared':
          return idleOf(state, [], []);
        case 'asked':
          if (event.ids.length === 0) illegal(state, event);
          return { state: 'confirming', ids: event.ids };
      }
      break;
    case 'confirming':
      if (event.type === 'declined') return idleOf(state, state.ids, []);
      if (event.type === 'confirmed') return { state: 'deleting', ids: state.ids };
      break;
    case 'deleting':
      if (event.type === 'settled') return idleOf(state, event.failures.map((failure) => failure.id), event.failures);
      break;
  }
  return illegal(state, event);
}

function applyListed(state: SelectionState, listed: readonly string[] | null): SelectionState {
  // The deletion is still running; what it reports decides what stays selected.
  if (state.state === 'deleting') return state;
  const present = new Set(listed ?? []);
  const kept = state.ids.filter((id) => present.has(id));
  if (state.state === 'confirming') {
    if (kept.length === state.ids.length) return state;
    return kept.length === 0 ? idleOf(state, [], []) : { state: 'confirming', ids: kept };
  }
  const failures = state.failures.filter((failure) => present.has(failure.id));
  if (kept.length === state.ids.length && failures.length === state.failures.length) return state;
  return idleOf(state, kept, failures);
}
