// One action started from the popover at a time; a failure stays on its row until dismissed.
import { IllegalMachineTransition } from './errors';

export type PopoverState =
  | { readonly state: 'idle' }
  | { readonly state: 'running'; readonly row: string }
  | { readonly state: 'failed'; readonly row: string; readonly name: string; readonly error: unknown };

export type PopoverEvent =
  | { readonly type: 'started'; readonly row: string }
  | { readonly type: 'succeeded' }
  | { readonly type: 'failed'; readonly name: string; readonly error: unknown }
  | { readonly type: 'dismissed' };

export const POPOVER_IDLE: PopoverState = Object.freeze({ state: 'idle' });

export function popoverTransition(state: PopoverState, event: PopoverEvent): PopoverState {
  switch (event.type) {
    case 'started':
      if (state.state !== 'running') return { state: 'running', row: event.row };
      break;
    case 'succeeded':
      if (state.state === 'running') return POPOVER_IDLE;
      break;
    case 'failed':
      if (state.state === 'running') return { state: 'failed', row: state.row, name: event.name, error: event.error };
      break;
    case 'dismissed':
      return state.state === 'failed' ? POPOVER_IDLE : state;
  }
  throw new IllegalMachineTransition('popover', state.state, event.type);
}
