import { logProblem } from '../problems';
import { agent, deferred, overviewOf, scriptedTool, settle } from './fakes.testing';
import { startMainWindow, startPopoverWindow, type MainHost, type PopoverHost } from './startup';

vi.mock('../problems', () => ({ logProblem: vi.fn() }));

beforeEach(() => {
  vi.mocked(logProblem).mockClear();
});

const remembered = overviewOf([agent({ id: 'codex', configFile: '/old' })]);
const fresh = overviewOf([agent({ id: 'codex', configFile: '/c/codex.toml' }), agent({ id: 'kilo', configFile: '/c/kilo.json' })]);

/** Host events are kept by name so a test can fire them; removers are counted. */
function listeners() {
  const handlers = new Map<string, (payload: never) => void>();
  const removed: string[] = [];
  const listen = (name: string) =>
    vi.fn((handler: (payload: never) => void) => {
      handlers.set(name, handler);
      return Promise.resolve(() => {
        removed.push(name);
      });
    });
  const fire = (name: string, payload?: unknown) => handlers.get(name)?.(payload as never);
  return { listen, fire, removed };
}

function mainWindow(scheduleFirstRefresh?: (refresh: () => void) => void) {
  const { tool, calls } = scriptedTool('overview', 'open');
  const events = listeners();
  const rememberedAnswer = deferred<unknown>();
  const host: MainHost = {
    loadRememberedOverview: vi.fn(() => rememberedAnswer.promise),
    watchPaths: vi.fn(() => Promise.resolve(null)),
    onChanged: events.listen('changed'),
    onNavigate: events.listen('navigate'),
    pickFolder: vi.fn(() => Promise.resolve(null)),
  };
  const stopUpdater = vi.fn();
  const updater = { start: vi.fn(() => stopUpdater), checkIfDue: vi.fn() };
  const focusTarget = new EventTarget();
  const started = startMainWindow({ tool, host, updater, focusTarget, ...(scheduleFirstRefresh ? { scheduleFirstRefresh } : {}) });
  return { ...started, calls, host, events, rememberedAnswer, updater, stopUpdater, focusTarget };
}

describe('start-up of the main window', () => {
  it('shows the remembered overview at once, then the fresh one, and watches its files', async () => {
    const { app, calls, host, rememberedAnswer, updater, ready } = mainWindow();
    await ready;
    expect(calls.overview).toHaveLength(1);
    expect(updater.start).toHaveBeenCalledTimes(1);
    rememberedAnswer.resolve(remembered);
    await settle();
    expect(app.store.getSnapshot().overview).toEqual({ status: 'ready', overview: remembered, remembered: true });
    calls.overview[0]!.answer.resolve(fresh);
    await settle();
    expect(app.store.getSnapshot().overview).toEqual({ status: 'ready', overview: fresh });
    expect(host.watchPaths).toHaveBeenCalledWith(['/c/codex.toml', '/c/kilo.json']);
  });

  it('ignores a remembered overview that arrives after the fresh one', async () => {
    const { app, calls, rememberedAnswer } = mainWindow();
    calls.overview[0]!.answer.resolve(fresh);
    await settle();
    const shown = app.store.getSnapshot();
    rememberedAnswer.resolve(remembered);
    await settle();
    expect(app.store.getSnapshot()).toBe(shown);
  });

  it.each<[string, (answer: ReturnType<typeof deferred<unknown>>) => void, boolean]>([
    ['nothing remembered', (answer) => answer.resolve(null), false],
    ['a failing host call', (answer) => answer.reject('host busy'), true],
  ])('stays loading with %s', async (_, answerWith, logged) => {
    const { app, rememberedAnswer } = mainWindow();
    answerWith(rememberedAnswer);
    await settle();
    expect(app.store.getSnapshot().overview.status).toBe('loading');
    expect(vi.mocked(logProblem).mock.calls.some(([what]) => what === 'overview: reading the remembered one failed')).toBe(logged);
  });

  it.each<[string, (answer: ReturnType<typeof deferred<unknown>>) => void, number]>([
    // The tool's run waits for the scheduled moment only when there is something to draw meanwhile.
    ['a remembered overview', (answer) => answer.resolve(remembered), 0],
    ['nothing remembered', (answer) => answer.resolve(null), 1],
    ['a failing host call', (answer) => answer.reject('host busy'), 1],
  ])('with a scheduled first refresh and %s, asks the tool %i time(s) before the moment, once in all', async (_, answerWith, before) => {
    const scheduled: (() => void)[] = [];
    const { calls, rememberedAnswer } = mainWindow((refresh) => scheduled.push(refresh));
    expect(calls.overview).toHaveLength(0);
    answerWith(rememberedAnswer);
    await settle();
    expect(calls.overview).toHaveLength(before);
    expect(scheduled).toHaveLength(1);
    scheduled[0]!();
    scheduled[0]!();
    await settle();
    expect(calls.overview).toHaveLength(1);
  });

  it('refreshes after a file change outside the quiet window and asks the updater whether a check is due', async () => {
    const { calls, events, updater, ready } = mainWindow();
    await ready;
    calls.overview[0]!.answer.resolve(fresh);
    await settle();
    events.fire('changed');
    expect(calls.overview).toHaveLength(2);
    expect(updater.checkIfDue).toHaveBeenCalledTimes(1);
  });

  it('applies navigation requests and hands choose-folder to the folder flow', async () => {
    const { app, calls, events, host, ready } = mainWindow();
    await ready;
    calls.overview[0]!.answer.resolve(fresh);
    await settle();
    events.fire('navigate', { view: 'choose-folder', agent: 'kilo' });
    await settle();
    expect(app.store.getSnapshot().selected).toBe('kilo');
    expect(host.pickFolder).toHaveBeenCalledTimes(1);
  });

  it('removes subscriptions that stand only after it was stopped', async () => {
    const { stop, events, ready } = mainWindow();
    stop();
    await ready;
    expect(events.removed.sort()).toEqual(['changed', 'navigate']);
  });

  it('asks the updater whether a check is due whenever the window gains focus, until stopped', async () => {
    const { stop, events, stopUpdater, updater, focusTarget, ready } = mainWindow();
    await ready;
    focusTarget.dispatchEvent(new Event('focus'));
    expect(updater.checkIfDue).toHaveBeenCalledTimes(1);
    stop();
    focusTarget.dispatchEvent(new Event('focus'));
    expect(updater.checkIfDue).toHaveBeenCalledTimes(1);
    expect(events.removed.sort()).toEqual(['changed', 'navigate']);
    expect(stopUpdater).toHaveBeenCalledTimes(1);
  });
});

describe('start-up of the popover', () => {
  function popover(options: { focused: boolean; languageChanged?: boolean }) {
    const { tool, calls } = scriptedTool('overview');
    const events = listeners();
    const host: PopoverHost = { onPopoverShown: events.listen('shown') };
    const reloadPage = vi.fn();
    const started = startPopoverWindow({
      tool,
      host,
      hasFocus: () => options.focused,
      languageChanged: () => options.languageChanged ?? false,
      reloadPage,
    });
    return { ...started, calls, events, reloadPage };
  }

  it('refreshes at start only when it has the focus, and never reads the remembered overview', () => {
    expect(popover({ focused: true }).calls.overview).toHaveLength(1);
    expect(popover({ focused: false }).calls.overview).toHaveLength(0);
  });

  it.each<[string, { languageChanged: boolean; ready: boolean; refresh: boolean }, 'reload' | 'refresh' | 'nothing']>([
    ['language changed', { languageChanged: true, ready: true, refresh: true }, 'reload'],
    ['refresh asked', { languageChanged: false, ready: true, refresh: true }, 'refresh'],
    ['no overview yet', { languageChanged: false, ready: false, refresh: false }, 'refresh'],
    ['nothing due', { languageChanged: false, ready: true, refresh: false }, 'nothing'],
  ])('when shown with %s: %s', async (_, given, expected) => {
    const { app, calls, events, reloadPage, ready } = popover({ focused: given.ready, languageChanged: given.languageChanged });
    await ready;
    if (given.ready) {
      calls.overview[0]!.answer.resolve(fresh);
      await settle();
    }
    const before = calls.overview.length;
    events.fire('shown', given.refresh);
    expect(reloadPage).toHaveBeenCalledTimes(expected === 'reload' ? 1 : 0);
    expect(calls.overview.length - before).toBe(expected === 'refresh' ? 1 : 0);
    expect(app.store.getSnapshot().overview.status).toBe(given.ready ? 'ready' : 'loading');
  });
});
