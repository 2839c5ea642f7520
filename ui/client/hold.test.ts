import { createHold } from './hold';

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const turns = async (n = 5) => {
  for (let i = 0; i < n; i++) await Promise.resolve();
};

describe('hold', () => {
  it('lets calls through at once while nothing holds them', async () => {
    const hold = createHold();
    const ran: string[] = [];
    const answer = hold.through(async () => {
      ran.push('a');
      return 1;
    });
    expect(ran).toEqual(['a']);
    expect(await answer).toBe(1);
  });

  it.each([
    ['ends', (d: ReturnType<typeof deferred>) => d.resolve()],
    ['fails', (d: ReturnType<typeof deferred>) => d.reject(new Error('gone'))],
  ])('keeps calls back until what holds them %s, then runs them in order with their own answers', async (_, end) => {
    const hold = createHold();
    const urgent = deferred();
    hold.hold(urgent.promise);
    const ran: string[] = [];
    const first = hold.through(async () => (ran.push('first'), 'one'));
    const second = hold.through(() => Promise.reject(new Error('its own failure')));
    const third = hold.through(async () => (ran.push('third'), 'three'));
    second.catch(() => {});
    await turns();
    expect(ran).toEqual([]);

    end(urgent);
    expect(await first).toBe('one');
    await expect(second).rejects.toThrow('its own failure');
    expect(await third).toBe('three');
    expect(ran).toEqual(['first', 'third']);

    // Once it has ended, calls go at once again.
    let later = false;
    void hold.through(async () => {
      later = true;
    });
    expect(later).toBe(true);
  });

  it('waits for every hold placed, however they end', async () => {
    const hold = createHold();
    const short = deferred();
    const long = deferred();
    hold.hold(long.promise);
    hold.hold(short.promise);
    let ran = false;
    const call = hold.through(async () => {
      ran = true;
    });
    short.resolve();
    await turns();
    expect(ran).toBe(false);
    long.reject(new Error('failed'));
    await call;
    expect(ran).toBe(true);
  });
});
