// Which folder of the sessions list is open, and whether its full list or every folder is shown.
import { IllegalMachineTransition } from './errors';

export interface DisclosureState {
  readonly open: string | null;
  readonly allSessions: boolean;
  readonly allFolders: boolean;
}

export type DisclosureEvent =
  | { readonly type: 'toggled'; readonly dir: string }
  | { readonly type: 'more-sessions' }
  | { readonly type: 'more-folders' };

export const INITIAL_DISCLOSURE: DisclosureState = Object.freeze({ open: null, allSessions: false, allFolders: false });

export function disclosureTransition(state: DisclosureState, event: DisclosureEvent): DisclosureState {
  switch (event.type) {
    case 'toggled':
      return { ...state, open: state.open === event.dir ? null : event.dir, allSessions: false };
    case 'more-sessions':
      if (state.open === null) throw new IllegalMachineTransition('disclosure', 'closed', event.type);
      return state.allSessions ? state : { ...state, allSessions: true };
    case 'more-folders':
      return state.allFolders ? state : { ...state, allFolders: true };
    default:
      throw new IllegalMachineTransition('disclosure', state.open === null ? 'closed' : 'open', (event as { type: string }).type);
  }
}
