// The popover's own state beside the overview: the step of a row activation, the expanded row, and
// how many times the window has been shown (the views reset focus and scroll on each showing).
import { POPOVER_IDLE, popoverTransition, type PopoverEvent, type PopoverState } from '../machines/popover';
import { createStore, type Store } from '../store';

export interface PopoverViewState {
  readonly step: PopoverState;
  /** The key of the row whose project choices are open. */
  readonly expanded: string | null;
  readonly showings: number;
}

export type PopoverViewEvent =
  | { readonly type: 'step'; readonly event: PopoverEvent }
  | { readonly type: 'toggled'; readonly row: string }
  | { readonly type: 'collapsed' }
  | { readonly type: 'shown' };

export const INITIAL_POPOVER_VIEW: PopoverViewState = Object.freeze({ step: POPOVER_IDLE, expanded: null, showings: 0 });

export function popoverViewTransition(state: PopoverViewState, event: PopoverViewEvent): PopoverViewState {
  switch (event.type) {
    case 'step': {
      const step = popoverTransition(state.step, event.event);
      return step === state.step ? state : { ...state, step };
    }
    case 'toggled':
      return { ...state, expanded: state.expanded === event.row ? null : event.row };
    case 'collapsed':
      return state.expanded === null ? state : { ...state, expanded: null };
    case 'shown':
      // A failure is dismissed and the choices close; a running activation keeps its step.
      return {
        step: popoverTransition(state.step, { type: 'dismissed' }),
        expanded: null,
        showings: state.showings + 1,
      };
  }
}

export type PopoverViewStore = Store<PopoverViewState, PopoverViewEvent>;

export function createPopoverViewStore(): PopoverViewStore {
  return createStore<PopoverViewState, PopoverViewEvent>(INITIAL_POPOVER_VIEW, popoverViewTransition);
}
