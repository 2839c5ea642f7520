import { createLoadCache, createLoader, loadTransition, type LoadCache, type LoadState } from './loader';
import { logProblem } from './problems';

vi.mock('./problems', () => ({ logProblem: vi.fn() }));

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A fetch whose calls are answered by hand, in any order. */
function scriptedFetch<T>() {
  const calls: Deferred<T>[] = [];
  const fetch = vi.fn(() => {
    const call = deferred<T>();
    calls.push(call);
    return call.promise;
  });
  return { fetch, calls };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let now = 0;
const clock = () => now;
let cache: LoadCache;

beforeEach(() => {
  now = 100_000;
  cache = createLoadCache();
  vi.mocked(logProblem).mockClear();
});

describe('Loader', () => {
  it('starts ready with a cached answer of any age, and loading without one', () => {
    cache.entries.set('doctor', { value: 'old', at: 1 });
    expect(createLoader(() => Promise.resolve('x'), { cacheKey: 'doctor', maxAgeMs: 10, clock, cache }).getSnapshot()).toEqual({
      status: 'ready',
      value: 'old',
      at: 1,
    });
    expect(createLoader(() => Promise.resolve('x'), { cacheKey: 'models:', clock, cache }).getSnapshot()).toEqual({ status: 'loading' });
  });

  it.each<[string, number | undefined, number, boolean]>([
    // name, maxAgeMs, age of the cached answer, fetches on start
    ['no maximum age is always fresh', undefined, 10_000_000, false],
    ['exactly at the maximum age is fresh', 10_000, 10_000, false],
    ['just past the maximum age is stale', 10_000, 10_001, true],
    ['an answer from the future counts as fresh', 10_000, -5, false],
  ])('%s', async (_, maxAgeMs, age, fetches) => {
    cache.entries.set('config:a', { value: 'old', at: now - age });
    const { fetch, calls } = scriptedFetch<string>();
    const loader = createLoader(fetch, { cacheKey: 'config:a', maxAgeMs, clock, cache });
    loader.start();
    expect(fetch).toHaveBeenCalledTimes(fetches ? 1 : 0);
    if (!fetches) {
      expect(loader.getSnapshot()).toMatchObject({ status: 'ready', value: 'old' });
      return;
    }
    // The stale answer stays shown while the new one is on its way.
    expect(loader.getSnapshot()).toEqual({ status: 'reloading', value: 'old', at: now - age });
    now += 50;
    calls[0]!.resolve('new');
    await settle();
    expect(loader.getSnapshot()).toEqual({ status: 'ready', value: 'new', at: now });
    expect(cache.peek('config:a')).toEqual({ value: 'new', at: now });
  });

  it('joins the request already running for the key', async () => {
    const { fetch, calls } = scriptedFetch<string>();
    const first = createLoader(fetch, { cacheKey: 'sessions:a', maxAgeMs: 5000, clock, cache });
    const second = createLoader(fetch, { cacheKey: 'sessions:a', maxAgeMs: 5000, clock, cache });
    first.start();
    second.start();
    expect(fetch).toHaveBeenCalledTimes(1);
    calls[0]!.resolve('list');
    await settle();
    expect(first.getSnapshot()).toMatchObject({ status: 'ready', value: 'list' });
    expect(second.getSnapshot()).toMatchObject({ status: 'ready', value: 'list' });
  });

  it('lets only the latest request of a key fill the cache, in either order of answers', async () => {
    for (const order of [
      [0, 1],
      [1, 0],
    ]) {
      cache = createLoadCache();
      const { fetch, calls } = scriptedFetch<string>();
      const loader = createLoader(fetch, { cacheKey: 'doctor', clock, cache });
      loader.start();
      loader.reload();
      expect(fetch).toHaveBeenCalledTimes(2);
      for (const index of order) {
        calls[index]!.resolve(`answer ${index}`);
        await settle();
      }
      expect(cache.peek('doctor')?.value).toBe('answer 1');
      expect(loader.getSnapshot()).toMatchObject({ status: 'ready', value: 'answer 1' });
      expect(cache.pending.size).toBe(0);
    }
  });

  it('fails without a value, forgets the key and logs, so the next start fetches again', async () => {
    cache.entries.set('models:k', { value: ['old'], at: 0 });
    const { fetch, calls } = scriptedFetch<string[]>();
    const loader = createLoader(fetch, { cacheKey: 'models:k', maxAgeMs: 1, clock, cache });
    loader.start();
    const error = new Error('offline');
    calls[0]!.reject(error);
    await settle();
    expect(loader.getSnapshot()).toEqual({ status: 'failed', error });
    expect(cache.peek('models:k')).toBeUndefined();
    expect(logProblem).toHaveBeenCalledWith('load: models:k failed', error);
    loader.start();
    expect(loader.getSnapshot()).toEqual({ status: 'loading' });
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('names a request without cache key in the log', async () => {
    const loader = createLoader(() => Promise.reject(new Error('no')), { clock, cache });
    loader.start();
    await settle();
    expect(logProblem).toHaveBeenCalledWith('load: request failed', expect.any(Error));
  });

  it('drops the late answer of a stopped or superseded load silently', async () => {
    const { fetch, calls } = scriptedFetch<string>();
    const loader = createLoader(fetch, { clock, cache });
    loader.start();
    loader.stop();
    calls[0]!.reject(new Error('late'));
    await settle();
    expect(loader.getSnapshot()).toEqual({ status: 'loading' });
    expect(logProblem).not.toHaveBeenCalled();

    loader.reload();
    loader.reload();
    calls[2]!.resolve('second');
    await settle();
    calls[1]!.resolve('first');
    await settle();
    expect(loader.getSnapshot()).toMatchObject({ status: 'ready', value: 'second' });
  });

  it('invalidates entries and running requests by prefix; an invalidated request fills nothing', async () => {
    cache.entries.set('config:a', { value: 1, at: 0 });
    cache.entries.set('config:b', { value: 2, at: 0 });
    cache.entries.set('preview:a', { value: 3, at: 0 });
    const { fetch, calls } = scriptedFetch<number>();
    const loader = createLoader(fetch, { cacheKey: 'config:c', clock, cache });
    loader.start();
    cache.invalidate('config:');
    expect([...cache.entries.keys()]).toEqual(['preview:a']);
    expect(cache.pending.size).toBe(0);
    calls[0]!.resolve(4);
    await settle();
    expect(cache.peek('config:c')).toBeUndefined();
    // The loader itself still shows what it asked for.
    expect(loader.getSnapshot()).toMatchObject({ status: 'ready', value: 4 });
  });

  it('shows an answer cached by another loader after it was created', async () => {
    const { fetch, calls } = scriptedFetch<string>();
    const late = createLoader(fetch, { cacheKey: 'doctor', maxAgeMs: 600_000, clock, cache });
    const other = createLoader(fetch, { cacheKey: 'doctor', maxAgeMs: 600_000, clock, cache });
    other.start();
    calls[0]!.resolve('report');
    await settle();
    late.start();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(late.getSnapshot()).toMatchObject({ status: 'ready', value: 'report' });
  });

  it('turns a fetch that throws at once into a failed load', async () => {
    const loader = createLoader(
      () => {
        throw new Error('sync');
      },
      { cacheKey: 'doctor', clock, cache },
    );
    loader.start();
    await settle();
    expect(loader.getSnapshot()).toMatchObject({ status: 'failed' });
    expect(cache.pending.size).toBe(0);
  });

  it('keeps the value of a reload that brings an equal answer, and takes a changed one', async () => {
    const { fetch, calls } = scriptedFetch<{ items: { id: string }[] }>();
    const loader = createLoader(fetch, { cacheKey: 'sessions:a', clock, cache });
    loader.start();
    calls[0]!.resolve({ items: [{ id: 'a' }, { id: 'b' }] });
    await settle();
    const first = loader.getSnapshot();
    if (first.status !== 'ready') throw new Error(first.status);

    now += 5_000;
    loader.reload();
    calls[1]!.resolve({ items: [{ id: 'a' }, { id: 'b' }] });
    await settle();
    const same = loader.getSnapshot();
    expect(same).toEqual({ status: 'ready', value: first.value, at: now });
    if (same.status !== 'ready') throw new Error(same.status);
    expect(same.value).toBe(first.value);

    loader.reload();
    calls[2]!.resolve({ items: [{ id: 'a' }] });
    await settle();
    expect(loader.getSnapshot()).toEqual({ status: 'ready', value: { items: [{ id: 'a' }] }, at: now });
  });

  it('answers the same state for a repeated equal answer at the same time', () => {
    const ready: LoadState<number[]> = { status: 'ready', value: [1, 2], at: 7 };
    expect(loadTransition(ready, { type: 'loaded', value: [1, 2], at: 7 })).toBe(ready);
    expect(loadTransition(ready, { type: 'loaded', value: [1, 3], at: 7 })).toEqual({ status: 'ready', value: [1, 3], at: 7 });
  });
});
