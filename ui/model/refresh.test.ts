import { appTransition, initialAppState, type AppEvent, type AppState } from './appState';
import { createLoadCache } from './loader';
import { agent, deferred, overviewOf, settle, type Deferred } from './overview/fakes.testing';
import { logProblem } from './problems';
import type { Overview } from './records';
import { createRefresher, QUIET_WINDOW_MS } from './refresh';
import { createWatchRegistrar } from './refresh/watchList';
import { createStore } from './store';

vi.mock('./problems', () => ({ logProblem: vi.fn() }));

function setup(clock: () => number = Date.now) {
  const store = createStore<AppState, AppEvent>(initialAppState(), appTransition);
  const cache = createLoadCache();
  const loads: Deferred<Overview>[] = [];
  const loadOverview = vi.fn(() => {
    const load = deferred<Overview>();
    loads.push(load);
    return load.promise;
  });
  const offer = vi.fn(() => Promise.resolve());
  const refresher = createRefresher({ store, cache, loadOverview, clock, registrar: { offer } });
  return { store, cache, loads, loadOverview, offer, refresher };
}

const demo = overviewOf([agent({ id: 'codex', configFile: '/h/.codex/config.toml' }), agent({ id: 'pi' })]);

beforeEach(() => {
  vi.mocked(logProblem).mockClear();
});

describe('refresh', () => {
  it('loads the overview, drops cached configurations, hands the watch list over and tells the listeners', async () => {
    const { store, cache, loads, offer, refresher } = setup();
    cache.entries.set('config:codex', { value: {}, at: 0 });
    cache.entries.set('sessions:codex', { value: {}, at: 0 });
    const listener = vi.fn();
    refresher.onRefreshed(listener);
    const done = refresher.refresh();
    expect(store.getSnapshot().overview.status).toBe('loading');
    loads[0]!.resolve(demo);
    await done;
    expect(store.getSnapshot().overview).toEqual({ status: 'ready', overview: demo });
    expect([...cache.entries.keys()]).toEqual(['sessions:codex']);
    expect(offer).toHaveBeenCalledWith(['/h/.codex/config.toml']);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('turns a failed load into the failed state, logs it and still tells the listeners', async () => {
    const { store, loads, offer, refresher } = setup();
    const listener = vi.fn();
    const remove = refresher.onRefreshed(listener);
    const done = refresher.refresh();
    const error = new Error('tool gone');
    loads[0]!.reject(error);
    await done;
    expect(store.getSnapshot().overview).toEqual({ status: 'failed', error });
    expect(logProblem).toHaveBeenCalledWith('overview: load failed', error);
    expect(offer).not.toHaveBeenCalled();
    expect(listener).toHaveBeenCalledTimes(1);
    remove();
    const again = refresher.refresh();
    loads[1]!.resolve(demo);
    await again;
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('coalesces three calls during a running reload into one more, and all resume after it', async () => {
    const { loads, loadOverview, refresher } = setup();
    const resumed: string[] = [];
    void refresher.refresh().then(() => resumed.push('first'));
    const callers = ['a', 'b', 'c'].map((name) => refresher.refresh().then(() => resumed.push(name)));
    expect(loadOverview).toHaveBeenCalledTimes(1);
    loads[0]!.resolve(demo);
    await settle();
    expect(loadOverview).toHaveBeenCalledTimes(2);
    expect(resumed).toEqual([]);
    loads[1]!.resolve(demo);
    await Promise.all(callers);
    expect(resumed.sort()).toEqual(['a', 'b', 'c', 'first']);
    expect(loadOverview).toHaveBeenCalledTimes(2);
  });

  it('lets a listener that asks for a refresh during its own run queue one more run', async () => {
    const { loads, loadOverview, refresher, store } = setup();
    const unsubscribe = store.subscribe(() => {
      unsubscribe();
      void refresher.refresh();
    });
    const done = refresher.refresh();
    expect(loadOverview).toHaveBeenCalledTimes(1);
    loads[0]!.resolve(demo);
    await settle();
    loads[1]!.resolve(demo);
    await done;
    expect(loadOverview).toHaveBeenCalledTimes(2);
  });
});

describe('tracking and the quiet window', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  async function finish(load: Deferred<Overview> | undefined) {
    load?.resolve(demo);
    await vi.advanceTimersByTimeAsync(0);
  }

  it('hands back the result only after the refresh that follows the action', async () => {
    const { loads, loadOverview, refresher } = setup();
    const action = deferred<string>();
    let result: string | undefined;
    void refresher.track(() => action.promise).then((value) => (result = value));
    action.resolve('connected');
    await vi.advanceTimersByTimeAsync(0);
    expect(loadOverview).toHaveBeenCalledTimes(1);
    expect(result).toBeUndefined();
    await finish(loads[0]);
    expect(result).toBe('connected');
  });

  it('raises the action failure after the refresh', async () => {
    const { loads, refresher, store } = setup();
    const boom = new Error('connect failed');
    const outcome = refresher.track(() => Promise.reject(boom)).catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(0);
    await finish(loads[0]);
    expect(await outcome).toBe(boom);
    expect(store.getSnapshot().overview.status).toBe('ready');
  });

  it.each<[string, number, boolean]>([
    ['1 s after a tracked action ended', 1000, false],
    ['just inside the quiet window', QUIET_WINDOW_MS - 1, false],
    ['exactly at its end', QUIET_WINDOW_MS, true],
    ['2 s after', 2000, true],
  ])('a change event %s reloads: %s', async (_, after, reloads) => {
    const { loads, loadOverview, refresher } = setup();
    const tracked = refresher.track(() => Promise.resolve('ok'));
    await vi.advanceTimersByTimeAsync(0);
    await finish(loads[0]);
    await tracked;
    vi.setSystemTime(1_000_000 + after);
    void refresher.refreshAfterChange();
    expect(loadOverview).toHaveBeenCalledTimes(reloads ? 2 : 1);
  });

  it('ignores change events while a tracked action runs; its own end reloads', async () => {
    const { loads, loadOverview, refresher } = setup();
    const install = deferred<string>();
    const tracked = refresher.track(() => install.promise);
    await vi.advanceTimersByTimeAsync(60_000);
    void refresher.refreshAfterChange();
    expect(loadOverview).not.toHaveBeenCalled();
    install.resolve('installed');
    await vi.advanceTimersByTimeAsync(0);
    expect(loadOverview).toHaveBeenCalledTimes(1);
    await finish(loads[0]);
    await tracked;
  });

  it('counts a clock that went backwards as outside the window', async () => {
    const { loads, loadOverview, refresher } = setup();
    const tracked = refresher.track(() => Promise.resolve('ok'));
    await vi.advanceTimersByTimeAsync(0);
    await finish(loads[0]);
    await tracked;
    vi.setSystemTime(1_000_000 - 10_000);
    void refresher.refreshAfterChange();
    expect(loadOverview).toHaveBeenCalledTimes(2);
  });

  it('reloads on a change event when nothing was tracked yet', () => {
    const { loadOverview, refresher } = setup();
    void refresher.refreshAfterChange();
    expect(loadOverview).toHaveBeenCalledTimes(1);
  });
});

describe('watch-list registrar', () => {
  it('sends the first list even when empty, then only when the set of paths changes', async () => {
    const watchPaths = vi.fn(() => Promise.resolve(null));
    const registrar = createWatchRegistrar(watchPaths);
    await registrar.offer([]);
    await registrar.offer(['/b', '/a']);
    await registrar.offer(['/a', '/b']);
    await registrar.offer(['/a']);
    expect(watchPaths.mock.calls).toEqual([[[]], [['/b', '/a']], [['/a']]]);
  });

  it('sends the list again with the next overview after a failed registration', async () => {
    const watchPaths = vi.fn().mockRejectedValueOnce('watcher down').mockResolvedValue(null);
    const registrar = createWatchRegistrar(watchPaths);
    await registrar.offer(['/a']);
    expect(logProblem).toHaveBeenCalledWith('overview: registering watched files failed', 'watcher down');
    await registrar.offer(['/a']);
    await registrar.offer(['/a']);
    expect(watchPaths).toHaveBeenCalledTimes(2);
  });

  it('keeps a newer list that went out while an older one failed', async () => {
    const first = deferred<unknown>();
    const watchPaths = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue(null);
    const registrar = createWatchRegistrar(watchPaths);
    const older = registrar.offer(['/a']);
    await registrar.offer(['/a', '/b']);
    first.reject(new Error('late failure'));
    await older;
    await registrar.offer(['/b', '/a']);
    expect(watchPaths).toHaveBeenCalledTimes(2);
  });
});
