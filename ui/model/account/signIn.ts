// Signing in from the sign-in page: through the browser, or with a pasted key. The page owns one
// of these while it is shown; the key itself never enters any state here, only the tool's input.
import type { View, ToastInput } from '../appState';
import { translate } from '../catalog';
import { LOGIN_IDLE, loginTransition, mayStartLogin, type LoginEvent, type LoginState } from '../machines/login';
import { logProblem } from '../problems';
import type { LoginEvent as LoginProgress, LoginResult } from '../records';
import { createStore, type Store } from '../store';

export interface SignInDeps {
  /** Tracked runs: the overview reloads after each, bringing the new account. */
  loginWithBrowser(listener: (event: LoginProgress) => void): Promise<LoginResult>;
  loginWithKey(key: string): Promise<LoginResult>;
  toast(toast: ToastInput): void;
  show(view: View): void;
}

export interface SignIn {
  readonly store: Store<LoginState, LoginEvent>;
  /** Starts a browser sign-in; false when one cannot start now. */
  startBrowser(): boolean;
  /** Gives up waiting for the browser; its tool run goes on, but its result is ignored. */
  leaveBrowser(): boolean;
  /** Starts a key sign-in with the trimmed key; false when empty or when one cannot start now. */
  submitKey(text: string): boolean;
  /** The page is gone: late results reach nothing. */
  dispose(): void;
  /** Settles when the runs started so far have ended (for callers that must wait). */
  settled(): Promise<void>;
}

/** The toast and the page switch after a sign-in. */
export function finishSignIn(deps: Pick<SignInDeps, 'toast' | 'show'>, result: LoginResult): void {
  if (result.envOverride) deps.toast({ tone: 'warning', message: translate('login.envOverride') });
  else deps.toast({ tone: 'success', message: translate('login.done') });
  deps.show('agent');
}

export function createSignIn(deps: SignInDeps): SignIn {
  const store = createStore<LoginState, LoginEvent>(LOGIN_IDLE, loginTransition);
  let attempts = 0;
  let alive = true;
  const running = new Set<Promise<void>>();

  const keep = (run: Promise<void>) => {
    running.add(run);
    void run.finally(() => running.delete(run));
  };

  /** Whether the page still waits for this browser attempt. */
  const waitingFor = (attempt: number) => {
    const state = store.getSnapshot();
    return alive && state.state === 'waiting-browser' && state.attempt === attempt;
  };

  async function browser(attempt: number): Promise<void> {
    let result: LoginResult;
    try {
      result = await deps.loginWithBrowser((event) => {
        if (alive && typeof event.url === 'string' && event.url !== '') store.dispatch({ type: 'browser-url', attempt, url: event.url });
      });
    } catch (error) {
      logProblem('login: browser sign-in failed', error);
      if (waitingFor(attempt)) store.dispatch({ type: 'browser-failed', attempt, error });
      return;
    }
    // An attempt the user walked away from (or a page that is gone) does not pull the view back.
    if (!waitingFor(attempt)) return;
    store.dispatch({ type: 'browser-succeeded', attempt });
    finishSignIn(deps, result);
  }

  async function withKey(key: string): Promise<void> {
    let result: LoginResult;
    try {
      result = await deps.loginWithKey(key);
    } catch (error) {
      logProblem('login: key sign-in failed', error);
      if (alive) store.dispatch({ type: 'key-failed', error });
      return;
    }
    if (!alive) return;
    store.dispatch({ type: 'key-succeeded' });
    finishSignIn(deps, result);
  }

  return {
    store,
    startBrowser() {
      if (!alive || !mayStartLogin(store.getSnapshot())) return false;
      attempts += 1;
      store.dispatch({ type: 'browser-started', attempt: attempts });
      keep(browser(attempts));
      return true;
    },
    leaveBrowser() {
      if (!alive || store.getSnapshot().state !== 'waiting-browser') return false;
      store.dispatch({ type: 'browser-left' });
      return true;
    },
    submitKey(text) {
      const key = text.trim();
      if (!alive || key === '' || !mayStartLogin(store.getSnapshot())) return false;
      store.dispatch({ type: 'key-submitted' });
      keep(withKey(key));
      return true;
    },
    dispose() {
      alive = false;
    },
    async settled() {
      while (running.size > 0) await Promise.allSettled([...running]);
    },
  };
}

/** Only a secure web address with a host is ever opened; anything else is shown for copying. */
export function isSecureAddress(address: string): boolean {
  try {
    const url = new URL(address);
    return url.protocol === 'https:' && url.hostname !== '';
  } catch {
    return false;
  }
}
