// Reloading the overview: coalesced refreshes, tracked actions and the quiet window after them.
import type { Overview } from './records';
import type { AppEvent, AppState } from './appState';
import type { LoadCache } from './loader';
import { logProblem } from './problems';
import type { WatchRegistrar } from './refresh/watchList';
import type { Store } from './store';

/** Change events this soon after a tracked action ended are most likely the action's own writes. */
export const QUIET_WINDOW_MS = 1500;

export interface RefresherOptions {
  readonly store: Store<AppState, AppEvent>;
  readonly cache: LoadCache;
  readonly loadOverview: () => Promise<Overview>;
  readonly clock?: () => number;
  /** Main window only. */
  readonly registrar?: WatchRegistrar | null;
}

export interface Refresher {
  /** Reloads now; resolves when this reload and any asked for meanwhile have ended. */
  refresh(): Promise<void>;
  /** Reloads unless this window most likely made the change itself. */
  refreshAfterChange(): Promise<void>;
  /** Calls the listener after every reload, successful or not; returns a remover. */
  onRefreshed(listener: () => void): () => void;
  /** Runs a tool action that can change the overview; hands back its result after the reload that follows it. */
  track<T>(action: () => Promise<T>): Promise<T>;
}

export function configFiles(overview: Overview): string[] {
  const paths: string[] = [];
  for (const agent of overview.agents) if (agent.configFile !== null) paths.push(agent.configFile);
  return paths;
}

export function createRefresher(options: RefresherOptions): Refresher {
  const { store, cache, loadOverview, registrar } = options;
  const clock = options.clock ?? Date.now;
  const listeners = new Set<() => void>();
  let running: Promise<void> | null = null;
  let again = false;
  let inFlight = 0;
  let lastEnded: number | null = null;

  async function runOnce(): Promise<void> {
    store.dispatch({ type: 'overview', event: { type: 'requested' } });
    try {
      const overview = await loadOverview();
      cache.invalidate('config:');
      store.dispatch({ type: 'overview', event: { type: 'loaded', overview } });
      if (registrar) void registrar.offer(configFiles(overview));
    } catch (error) {
      logProblem('overview: load failed', error);
      store.dispatch({ type: 'overview', event: { type: 'failed', error } });
    }
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch (error) {
        logProblem('overview: a refresh listener failed', error);
      }
    }
  }

  function refresh(): Promise<void> {
    if (running) {
      again = true;
      return running;
    }
    // Assigned before the first dispatch, so a store listener that asks for a refresh joins this run.
    let finish!: () => void;
    running = new Promise<void>((resolve) => {
      finish = resolve;
    });
    void (async () => {
      try {
        do {
          again = false;
          await runOnce();
        } while (again);
      } finally {
        running = null;
        finish();
      }
    })();
    return running;
  }

  return {
    refresh,
    refreshAfterChange() {
      if (inFlight > 0) return Promise.resolve();
      if (lastEnded !== null) {
        const since = clock() - lastEnded;
        // A clock that went backwards counts as outside the window.
        if (since >= 0 && since < QUIET_WINDOW_MS) return Promise.resolve();
      }
      return refresh();
    },
    onRefreshed(listener) {
      const entry = () => listener();
      listeners.add(entry);
      return () => {
        listeners.delete(entry);
      };
    },
    async track<T>(action: () => Promise<T>): Promise<T> {
      inFlight++;
      let outcome: { ok: true; value: T } | { ok: false; error: unknown };
      try {
        outcome = { ok: true, value: await action() };
      } catch (error) {
        outcome = { ok: false, error };
      } finally {
        inFlight--;
        lastEnded = clock();
      }
      await refresh();
      if (!outcome.ok) throw outcome.error;
      return outcome.value;
    },
  };
}
