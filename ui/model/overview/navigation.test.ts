import { logProblem } from '../problems';
import { createApp } from './app';
import { agent, overviewOf, scriptedTool, settle } from './fakes.testing';
import { applyNavigation, chooseFolder, parseNavigation } from './navigation';

vi.mock('../problems', () => ({ logProblem: vi.fn() }));

beforeEach(() => {
  vi.mocked(logProblem).mockClear();
});

describe('parseNavigation', () => {
  it.each<[unknown, unknown]>([
    [{ view: 'agent', agent: 'codex' }, { view: 'agent', agent: 'codex' }],
    [{ view: 'choose-folder', agent: 'codex', extra: 1 }, { view: 'choose-folder', agent: 'codex' }],
    [{ view: 'settings' }, { view: 'settings' }],
    [{ view: 'login', agent: 'ignored' }, { view: 'login' }],
    [{ view: 'agent', agent: '' }, null],
    [{ view: 'choose-folder' }, null],
    [{ view: 'agent', agent: 7 }, null],
    [{ view: 'doctor' }, null],
    [['agent', 'codex'], null],
    ['agent', null],
    [null, null],
  ])('%j -> %j', (payload, expected) => {
    expect(parseNavigation(payload)).toEqual(expected);
  });
});

async function readyApp() {
  const { tool, calls } = scriptedTool('overview', 'open');
  const app = createApp({ tool });
  const done = app.actions.refresh();
  calls.overview[0]!.answer.resolve(
    overviewOf([
      agent({ id: 'codex' }),
      agent({ id: 'broken', connection: 'broken-file' }),
      agent({ id: 'desk', surfaces: ['desktop'] }),
      agent({ id: 'pi', connection: 'available', mode: 'launch' }),
    ]),
  );
  await done;
  return { app, calls };
}

describe('applyNavigation', () => {
  it('selects, opens settings or shows the sign-in page', async () => {
    const { app } = await readyApp();
    const chooseFolder = vi.fn();
    app.actions.show('doctor');
    applyNavigation(app, { view: 'agent', agent: 'codex' }, { chooseFolder });
    expect(app.store.getSnapshot()).toMatchObject({ selected: 'codex', view: 'agent', settings: null });
    app.actions.openSettings('about');
    applyNavigation(app, { view: 'settings' }, { chooseFolder });
    expect(app.store.getSnapshot().settings).toBe('about');
    applyNavigation(app, { view: 'login' }, { chooseFolder });
    expect(app.store.getSnapshot()).toMatchObject({ view: 'login', settings: null });
    expect(chooseFolder).not.toHaveBeenCalled();
  });

  it('rejects and logs a request for an empty agent', async () => {
    const { app } = await readyApp();
    const before = app.store.getSnapshot();
    applyNavigation(app, { view: 'agent', agent: '' }, { chooseFolder: vi.fn() });
    expect(app.store.getSnapshot()).toBe(before);
    expect(logProblem).toHaveBeenCalledWith('navigation: unrecognised request from the popover', { view: 'agent', agent: '' });
  });

  it.each([
    ['missing', 'nobody'],
    ['in need of repair', 'broken'],
    ['without a command line', 'desk'],
  ])('selects but does not choose a folder for an agent %s', async (_, id) => {
    const { app } = await readyApp();
    const chooseFolder = vi.fn();
    applyNavigation(app, { view: 'choose-folder', agent: id }, { chooseFolder });
    expect(app.store.getSnapshot().selected).toBe(id);
    expect(chooseFolder).not.toHaveBeenCalled();
    expect(logProblem).toHaveBeenCalledWith('hand-off: cannot choose a folder for', id);
  });

  it('hands a capable agent to the choose-folder flow', async () => {
    const { app } = await readyApp();
    const chooseFolder = vi.fn();
    applyNavigation(app, { view: 'choose-folder', agent: 'codex' }, { chooseFolder });
    await settle();
    expect(chooseFolder).toHaveBeenCalledWith('codex');
  });
});

describe('chooseFolder', () => {
  it('opens the command line in the chosen folder as a tracked run, then refreshes', async () => {
    const { app, calls } = await readyApp();
    const flow = chooseFolder(app, 'codex', { pickFolder: () => Promise.resolve('/work/api') });
    await settle();
    expect(calls.open[0]!.args).toEqual(['codex', { dir: '/work/api', surface: 'cli' }]);
    calls.open[0]!.answer.resolve({});
    await settle();
    expect(calls.overview).toHaveLength(2);
    calls.overview[1]!.answer.resolve(overviewOf([]));
    await flow;
  });

  it('leads a launch agent to the sign-in page while nobody is signed in', async () => {
    const { app, calls } = await readyApp();
    const pickFolder = vi.fn(() => Promise.resolve('/x'));
    await chooseFolder(app, 'pi', { pickFolder });
    expect(pickFolder).not.toHaveBeenCalled();
    expect(calls.open).toHaveLength(0);
    expect(app.store.getSnapshot().view).toBe('login');
  });

  it('does nothing when the dialog is cancelled', async () => {
    const { app, calls } = await readyApp();
    await chooseFolder(app, 'codex', { pickFolder: () => Promise.resolve(null) });
    expect(calls.open).toHaveLength(0);
    expect(app.store.getSnapshot().toasts).toEqual([]);
  });

  it('reports a failing dialog with its verb and a warning toast', async () => {
    const { app, calls } = await readyApp();
    const error = new Error('dialog broke');
    await chooseFolder(app, 'codex', { pickFolder: () => Promise.reject(error) });
    expect(calls.open).toHaveLength(0);
    expect(logProblem).toHaveBeenCalledWith('main: pick folder for codex failed', error);
    expect(app.store.getSnapshot().toasts).toMatchObject([{ tone: 'warning' }]);
  });

  it('reports a failing open with its verb', async () => {
    const { app, calls } = await readyApp();
    const flow = chooseFolder(app, 'codex', { pickFolder: () => Promise.resolve('/x') });
    await settle();
    const error = new Error('no terminal');
    calls.open[0]!.answer.reject(error);
    await settle();
    calls.overview[1]!.answer.resolve(overviewOf([]));
    await flow;
    expect(logProblem).toHaveBeenCalledWith('main: open codex failed', error);
    expect(app.store.getSnapshot().toasts).toHaveLength(1);
  });
});
