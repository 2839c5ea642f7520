// Waiting for a fresh answer: deleting sessions reports back only once the list shows what is left.
import type { Loader } from '../loader';

/** Reloads and settles once the loader holds an answer again or has failed. */
export function reloadSettled<T>(loader: Loader<T>): Promise<void> {
  return new Promise((resolve) => {
    loader.reload();
    const check = () => {
      const { status } = loader.getSnapshot();
      if (status !== 'ready' && status !== 'failed') return;
      remove();
      resolve();
    };
    const remove = loader.subscribe(check);
    check();
  });
}
