// Holds calls back while something more urgent has the machine, and lets them through once it is done.

export interface Hold {
  /** Calls made from now until `until` settles (either way) wait for it; the longest hold wins. */
  hold(until: Promise<unknown>): void;
  /** Runs `call` at once, or once every hold has ended, in the order the calls came. */
  through<T>(call: () => Promise<T>): Promise<T>;
}

export function createHold(): Hold {
  let waiting: Promise<void> | null = null;
  return {
    hold(until) {
      const ended = until.then(
        () => undefined,
        () => undefined,
      );
      const mine = waiting ? Promise.all([waiting, ended]).then(() => undefined) : ended;
      waiting = mine;
      void mine.then(() => {
        if (waiting === mine) waiting = null;
      });
    },
    through(call) {
      return waiting ? waiting.then(call) : call();
    },
  };
}
