// Hands the agents' configuration files to the host's watcher, only when the set of paths changed.
import { logProblem } from '../problems';

export interface WatchRegistrar {
  /** Offers the paths of the latest overview, in overview order. */
  offer(paths: readonly string[]): Promise<void>;
}

export function createWatchRegistrar(watchPaths: (paths: string[]) => Promise<unknown>): WatchRegistrar {
  let lastSent: string | null = null;
  return {
    async offer(paths) {
      const form = JSON.stringify([...paths].sort());
      if (form === lastSent) return;
      lastSent = form;
      try {
        await watchPaths([...paths]);
      } catch (error) {
        logProblem('overview: registering watched files failed', error);
        // Forget it so the next overview sends the list again, unless a newer list went out meanwhile.
        if (lastSent === form) lastSent = null;
      }
    },
  };
}
