// Signing in, through the browser or with a key. Browser events carry the attempt they belong to,
// so the late events of an abandoned attempt change nothing.
import { IllegalMachineTransition } from './errors';

export type LoginState =
  | { readonly state: 'idle' }
  | { readonly state: 'waiting-browser'; readonly attempt: number; readonly url: string | null }
  | { readonly state: 'submitting-key' }
  | { readonly state: 'error'; readonly source: 'browser' | 'key'; readonly error: unknown };

export type LoginEvent =
  | { readonly type: 'browser-started'; readonly attempt: number }
  | { readonly type: 'key-submitted' }
  | { readonly type: 'browser-url'; readonly attempt: number; readonly url: string }
  | { readonly type: 'browser-succeeded'; readonly attempt: number }
  | { readonly type: 'browser-failed'; readonly attempt: number; readonly error: unknown }
  | { readonly type: 'browser-left' }
  | { readonly type: 'key-succeeded' }
  | { readonly type: 'key-failed'; readonly error: unknown };

export const LOGIN_IDLE: LoginState = Object.freeze({ state: 'idle' });

/** A sign-in may start only when none is running. */
export function mayStartLogin(state: LoginState): boolean {
  return state.state === 'idle' || state.state === 'error';
}

export function loginTransition(state: LoginState, event: LoginEvent): LoginState {
  switch (event.type) {
    case 'browser-started':
      if (mayStartLogin(state)) return { state: 'waiting-browser', attempt: event.attempt, url: null };
      break;
    case 'key-submitted':
      if (mayStartLogin(state)) return { state: 'submitting-key' };
      break;
    case 'browser-url':
      if (state.state !== 'waiting-browser' || state.attempt !== event.attempt || state.url === event.url) return state;
      return { ...state, url: event.url };
    case 'browser-succeeded':
      return state.state === 'waiting-browser' && state.attempt === event.attempt ? LOGIN_IDLE : state;
    case 'browser-failed':
      if (state.state !== 'waiting-browser' || state.attempt !== event.attempt) return state;
      return { state: 'error', source: 'browser', error: event.error };
    case 'browser-left':
      if (state.state === 'waiting-browser') return LOGIN_IDLE;
      break;
    case 'key-succeeded':
      if (state.state === 'submitting-key') return LOGIN_IDLE;
      break;
    case 'key-failed':
      if (state.state === 'submitting-key') return { state: 'error', source: 'key', error: event.error };
      break;
  }
  throw new IllegalMachineTransition('login', state.state, event.type);
}
