// Cached loading of tool answers: one LoadCache per window, one Loader per view that shows an answer.
import { deepEqual } from './appState';
import { logProblem } from './problems';
import { createStore, type Listener } from './store';

export type LoadState<T> =
  | { readonly status: 'loading' }
  | { readonly status: 'ready'; readonly value: T; readonly at: number }
  | { readonly status: 'reloading'; readonly value: T; readonly at: number }
  | { readonly status: 'failed'; readonly error: unknown };

export type LoadEvent<T> =
  | { readonly type: 'requested' }
  | { readonly type: 'loaded'; readonly value: T; readonly at: number }
  | { readonly type: 'failed'; readonly error: unknown };

const LOADING = Object.freeze({ status: 'loading' as const });

export function hasValue<T>(state: LoadState<T>): state is Extract<LoadState<T>, { value: T }> {
  return state.status === 'ready' || state.status === 'reloading';
}

export function loadTransition<T>(state: LoadState<T>, event: LoadEvent<T>): LoadState<T> {
  switch (event.type) {
    case 'requested':
      if (state.status === 'ready') return { status: 'reloading', value: state.value, at: state.at };
      return state.status === 'failed' ? LOADING : state;
    case 'loaded': {
      // A reload that brings the same answer keeps the value drawn from, so nothing downstream
      // regroups or redraws it.
      const value = hasValue(state) && deepEqual(state.value, event.value) ? state.value : event.value;
      if (state.status === 'ready' && state.value === value && state.at === event.at) return state;
      return { status: 'ready', value, at: event.at };
    }
    case 'failed':
      return { status: 'failed', error: event.error };
  }
}

export interface CacheEntry<T = unknown> {
  readonly value: T;
  readonly at: number;
}

export interface LoadCache {
  readonly entries: Map<string, CacheEntry>;
  /** The request now running for each key. */
  readonly pending: Map<string, Promise<unknown>>;
  peek<T = unknown>(key: string): CacheEntry<T> | undefined;
  /** Forgets every entry and pending request whose key starts with the prefix. */
  invalidate(prefix: string): void;
  /** Called after any entry is set or removed, so what is drawn from the cache outside a loader can follow it. */
  subscribe(listener: () => void): () => void;
}

// The entries tell their listeners about each change, whoever makes it.
class WatchedEntries extends Map<string, CacheEntry> {
  readonly listeners = new Set<() => void>();

  override set(key: string, value: CacheEntry): this {
    super.set(key, value);
    this.changed();
    return this;
  }

  override delete(key: string): boolean {
    const removed = super.delete(key);
    if (removed) this.changed();
    return removed;
  }

  override clear(): void {
    const had = this.size > 0;
    super.clear();
    if (had) this.changed();
  }

  private changed(): void {
    // The set is created by the field initialiser, after Map's constructor has run.
    if (!this.listeners) return;
    for (const listener of [...this.listeners]) listener();
  }
}

export function createLoadCache(): LoadCache {
  const entries = new WatchedEntries();
  const pending = new Map<string, Promise<unknown>>();
  return {
    entries,
    pending,
    peek: <T>(key: string) => entries.get(key) as CacheEntry<T> | undefined,
    invalidate(prefix) {
      for (const key of [...entries.keys()]) if (key.startsWith(prefix)) entries.delete(key);
      for (const key of [...pending.keys()]) if (key.startsWith(prefix)) pending.delete(key);
    },
    subscribe(listener) {
      entries.listeners.add(listener);
      return () => {
        entries.listeners.delete(listener);
      };
    },
  };
}

export interface LoaderOptions {
  readonly cacheKey?: string;
  readonly maxAgeMs?: number;
  readonly clock?: () => number;
  readonly cache: LoadCache;
}

export interface Loader<T> {
  subscribe(listener: Listener<LoadState<T>>): () => void;
  getSnapshot(): LoadState<T>;
  /** Loads unless a fresh answer is cached; joins a request already running for the key. */
  start(): void;
  /** Always fetches anew. */
  reload(): void;
  /** Drops whatever answer is still on its way. */
  stop(): void;
}

export function createLoader<T>(fetch: () => Promise<T>, options: LoaderOptions): Loader<T> {
  const { cacheKey, maxAgeMs, cache } = options;
  const clock = options.clock ?? Date.now;
  const cached = cacheKey === undefined ? undefined : cache.peek<T>(cacheKey);
  const store = createStore<LoadState<T>, LoadEvent<T>>(
    cached ? { status: 'ready', value: cached.value, at: cached.at } : LOADING,
    loadTransition,
  );
  let generation = 0;

  function fetchThroughCache(): Promise<T> {
    let request: Promise<T>;
    try {
      request = fetch();
    } catch (error) {
      request = Promise.reject(error);
    }
    if (cacheKey === undefined) return request;
    cache.pending.set(cacheKey, request);
    request.then(
      (value) => {
        // Only the latest request for a key fills the cache; an invalidated one fills nothing.
        if (cache.pending.get(cacheKey) !== request) return;
        cache.pending.delete(cacheKey);
        cache.entries.set(cacheKey, { value, at: clock() });
      },
      () => {
        if (cache.pending.get(cacheKey) !== request) return;
        cache.pending.delete(cacheKey);
        cache.entries.delete(cacheKey);
      },
    );
    return request;
  }

  function load(request: () => Promise<T>): void {
    const mine = ++generation;
    store.dispatch({ type: 'requested' });
    request().then(
      (value) => {
        if (mine !== generation) return;
        const entry = cacheKey === undefined ? undefined : cache.peek(cacheKey);
        store.dispatch({ type: 'loaded', value, at: entry?.at ?? clock() });
      },
      (error: unknown) => {
        if (mine !== generation) return;
        logProblem(`load: ${cacheKey ?? 'request'} failed`, error);
        store.dispatch({ type: 'failed', error });
      },
    );
  }

  function isFresh(entry: CacheEntry): boolean {
    return maxAgeMs === undefined || clock() - entry.at <= maxAgeMs;
  }

  return {
    subscribe: store.subscribe,
    getSnapshot: store.getSnapshot,
    start() {
      if (cacheKey === undefined) {
        load(fetchThroughCache);
        return;
      }
      const entry = cache.peek<T>(cacheKey);
      if (entry && isFresh(entry)) {
        // Another loader may have filled the key since this one was made: show what is cached.
        const state = store.getSnapshot();
        if (!hasValue(state) || state.value !== entry.value || state.at !== entry.at) {
          generation++;
          store.dispatch({ type: 'loaded', value: entry.value, at: entry.at });
        }
        return;
      }
      const running = cache.pending.get(cacheKey) as Promise<T> | undefined;
      load(running ? () => running : fetchThroughCache);
    },
    reload() {
      load(fetchThroughCache);
    },
    stop() {
      generation++;
    },
  };
}
