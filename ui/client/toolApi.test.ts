import { answers, demoAnswers, demoOverview } from '../tests/fixtures';
import { createFakeBridge, okLine, type FakeBridge } from '../tests/fakeBridge';
import { InstallTimedOut, QorError, ShellError } from './errors';
import { asInstallTimeout, createToolApi, dirIdArgs, speedTestTimeoutMs, toolApi, type ToolApi } from './toolApi';
import { createToolClient } from './toolClient';

let fake: FakeBridge;
let api: ToolApi;

beforeEach(() => {
  fake = createFakeBridge();
  api = createToolApi(
    createToolClient({ invoke: (c, a) => fake.invoke(c, a), listen: (e, h) => fake.listen(e, h), language: () => 'en' }),
  );
});

const none = () => undefined;
const route = {
  protocols: ['anthropic', 'chat'] as const,
  name: 'Corp',
  url: 'https://llm.corp.example/v1',
  models: [{ name: 'big', longContext: true }, { name: 'small' }, { name: 'huge', longContext: true }],
};

type Row = [string, (api: ToolApi) => Promise<unknown>, string[], { stdin?: string; timeoutMs?: number; stream?: boolean }];
const rows: Row[] = [
  ['overview', (a) => a.overview(), ['desktop', 'overview'], {}],
  ['connect', (a) => a.connect('codex'), ['desktop', 'connect', 'codex'], {}],
  ['connect through a route', (a) => a.connect('codex', 'corp-eu'), ['desktop', 'connect', 'codex', '--route=corp-eu'], {}],
  ['routes', (a) => a.routes(), ['route', '--json'], {}],
  [
    'addRoute',
    (a) => a.addRoute(route, 'qk-secret-key-123'),
    ['route', 'add', 'anthropic', 'chat', '--json', '--name=Corp', '--url=https://llm.corp.example/v1', '--model=big', '--model=small', '--model=huge', '--long-context=big', '--long-context=huge'],
    { stdin: 'qk-secret-key-123' },
  ],
  ['removeRoute', (a) => a.removeRoute('Corp'), ['route', 'remove', 'Corp', '--json'], {}],
  ['fetchRouteModels', (a) => a.fetchRouteModels('https://x.example/v1', 'k'), ['route', 'models', '--json', '--url=https://x.example/v1'], { stdin: 'k' }],
  ['setRouteDefault', (a) => a.setRouteDefault('codex', 'corp-eu'), ['route', 'default', 'codex', 'corp-eu', '--json'], {}],
  ['setRouteDefault to the gateway', (a) => a.setRouteDefault('codex'), ['route', 'default', 'codex', 'qor', '--json'], {}],
  ['disconnect', (a) => a.disconnect('kilo'), ['desktop', 'disconnect', 'kilo'], {}],
  ['preview', (a) => a.preview('kilo'), ['desktop', 'preview', 'kilo'], {}],
  ['config', (a) => a.config('kilo'), ['desktop', 'config', 'kilo'], {}],
  ['set', (a) => a.set('kilo', 'effort', 'high'), ['desktop', 'set', 'kilo', 'effort', 'high'], {}],
  ['set as a dry run', (a) => a.set('kilo', 'effort', 'high', true), ['desktop', 'set', 'kilo', 'effort', 'high', '--dry-run'], {}],
  ['install', (a) => a.install('codex', none), ['desktop', 'install', 'codex'], { stream: true }],
  ['install one surface', (a) => a.install('codex', none, 'cli'), ['desktop', 'install', 'codex', '--surface=cli'], { stream: true }],
  ['prepare', (a) => a.prepare('claude-desktop', none), ['desktop', 'prepare', 'claude-desktop'], { stream: true }],
  ['uninstall', (a) => a.uninstall('codex', none), ['desktop', 'uninstall', 'codex'], { stream: true }],
  ['uninstall one surface', (a) => a.uninstall('codex', none, 'app'), ['desktop', 'uninstall', 'codex', '--surface=app'], { stream: true }],
  ['open', (a) => a.open('codex'), ['desktop', 'open', 'codex'], {}],
  [
    'open a session in a folder',
    (a) => a.open('codex', { dir: '/w', surface: 'cli', session: 's1', continue: true }),
    ['desktop', 'open', 'codex', '--dir=/w', '--surface=cli', '--session=s1'],
    {},
  ],
  ['open to continue', (a) => a.open('codex', { dir: '/w', continue: true }), ['desktop', 'open', 'codex', '--dir=/w', '--continue'], {}],
  ['sessions', (a) => a.sessions('codex'), ['desktop', 'sessions', 'codex'], {}],
  ['sessions of a folder', (a) => a.sessions('codex', { dir: '/w', limit: 200 }), ['desktop', 'sessions', 'codex', '--dir=/w', '--limit=200'], {}],
  [
    'deleteSessions',
    (a) => a.deleteSessions('codex', [{ id: '1', dir: '/a' }, { id: '2', dir: '/b' }]),
    ['desktop', 'delete-sessions', 'codex', '--dir=/a', '--id=1', '--dir=/b', '--id=2'],
    { timeoutMs: 300_000 },
  ],
  ['doctor', (a) => a.doctor(), ['desktop', 'doctor'], {}],
  ['models', (a) => a.models(), ['desktop', 'models'], {}],
  ['speedtest of the default set', (a) => a.speedtest(), ['desktop', 'speedtest'], { timeoutMs: 85_000 }],
  ['speedtest of one model', (a) => a.speedtest(['gpt-5-codex']), ['desktop', 'speedtest', 'gpt-5-codex'], { timeoutMs: 55_000 }],
  ['speedtest with the caller’s limit', (a) => a.speedtest(['m'], 1234), ['desktop', 'speedtest', 'm'], { timeoutMs: 1234 }],
  ['versions', (a) => a.versions('codex'), ['desktop', 'versions', 'codex'], {}],
  ['loginWithBrowser', (a) => a.loginWithBrowser(none), ['login', '--json'], { stream: true }],
  ['loginWithKey', (a) => a.loginWithKey('qk-abcdefgh12'), ['login', '--json', '--with-key'], { stdin: 'qk-abcdefgh12' }],
  ['logout', (a) => a.logout(), ['logout', '--json'], {}],
];

describe('tool table', () => {
  it.each(rows)('%s', async (_name, run, args, expected) => {
    await run(api);
    expect(fake.calls).toHaveLength(1);
    const [call] = fake.calls;
    if (expected.stream) {
      expect(call).toMatchObject({ command: 'qor_stream', args: { args, stdin: null, lang: 'en' } });
      expect(call!.args.id).toEqual(expect.any(String));
      expect(call!.args).not.toHaveProperty('timeoutMs');
    } else {
      expect(call).toEqual({
        command: 'qor',
        window: 'main',
        args: { args, stdin: expected.stdin ?? null, lang: 'en', timeoutMs: expected.timeoutMs ?? null },
      });
    }
  });

  it('resolves with the data of the final envelope', async () => {
    await expect(api.overview()).resolves.toEqual(demoOverview);
    await expect(api.doctor()).resolves.toEqual(demoAnswers['desktop doctor']);
  });

  it('passes install progress records on, but not other lines, error lines or the final answer', async () => {
    fake.answer(['desktop', 'install', 'codex'], {
      lines: [
        okLine({ type: 'stage', stage: 'download' }),
        'npm notice: not an envelope',
        JSON.stringify({ protocol: 11, ok: false, error: { code: 'C', message: 'm' } }),
        okLine({ stage: 'no type' }),
        okLine({ type: 'finished', ok: true, exitCode: 0 }),
      ],
      data: answers.installResult,
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const events: unknown[] = [];
    await expect(api.install('codex', (e) => events.push(e))).resolves.toEqual(answers.installResult);
    expect(events).toEqual([
      { type: 'stage', stage: 'download' },
      { type: 'finished', ok: true, exitCode: 0 },
    ]);
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it('passes login events with a text event only', async () => {
    fake.answer('login', {
      progress: [{ event: 'authorize', url: 'https://a' }, { url: 'https://b' }, { event: 3, url: 'https://c' }],
      data: { envOverride: true },
    });
    const events: unknown[] = [];
    await expect(api.loginWithBrowser((e) => events.push(e))).resolves.toEqual({ envOverride: true });
    expect(events).toEqual([{ event: 'authorize', url: 'https://a' }]);
  });

  it('streams the demo uninstall events by default', async () => {
    const events: unknown[] = [];
    await api.uninstall('codex', (e) => events.push(e));
    expect(events).toEqual(answers.uninstallEvents);
  });

  it.each([
    ['install', (a: ToolApi) => a.install('codex', none), 'desktop install', 'stalled', 600],
    ['prepare', (a: ToolApi) => a.prepare('codex', none), 'desktop prepare', 'timeout', 21_600],
  ] as const)('%s stopped by a limit becomes InstallTimedOut', async (_name, run, key, kind, seconds) => {
    fake.answer(key, { shell: { kind, seconds } });
    const error = await run(api).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(InstallTimedOut);
    expect(error).toMatchObject({ reason: kind, seconds, message: `install was stopped (${kind}) after ${seconds} seconds` });
  });

  it('leaves other failures of install, and limits of uninstall, as they are', async () => {
    fake.answer('desktop install', { error: { code: 'QOR_INSTALL_NO_NPM', message: 'needs Node.js' } });
    await expect(api.install('codex', none)).rejects.toBeInstanceOf(QorError);
    fake.answer('desktop uninstall', { shell: { kind: 'timeout', seconds: 900 } });
    await expect(api.uninstall('codex', none)).rejects.toMatchObject({ name: 'ShellError', failure: { kind: 'timeout', seconds: 900 } });
  });

  it('is refused by the host from the popover for destructive commands', async () => {
    fake.label = 'popover';
    await expect(api.deleteSessions('codex', [{ id: '1', dir: '/a' }])).rejects.toMatchObject({
      name: 'ShellError',
      failure: { kind: 'rejected', detail: 'command not allowed from window popover' },
    });
  });
});

describe('dirIdArgs', () => {
  it.each([
    [[], []],
    [[{ id: '1', dir: 'A' }, { id: '2', dir: 'A' }, { id: '3', dir: 'B' }], ['--dir=A', '--id=1', '--id=2', '--dir=B', '--id=3']],
    [[{ id: '1', dir: 'A' }, { id: '2', dir: 'B' }, { id: '3', dir: 'A' }], ['--dir=A', '--id=1', '--dir=B', '--id=2', '--dir=A', '--id=3']],
    [[{ id: '1', dir: '' }, { id: '2', dir: '' }], ['--dir=', '--id=1', '--id=2']],
  ])('%j', (sessions, args) => {
    expect(dirIdArgs(sessions)).toEqual(args);
  });
});

describe('limits', () => {
  it('gives speed tests 85 s for the default set and 55 s for one model', () => {
    expect(speedTestTimeoutMs(0)).toBe(85_000);
    expect(speedTestTimeoutMs(1)).toBe(55_000);
  });

  it('turns only limit failures into InstallTimedOut', () => {
    const other = new ShellError({ kind: 'spawn', detail: 'x' });
    expect(asInstallTimeout(other)).toBe(other);
    const qor = new QorError({ code: 'C', message: 'm' });
    expect(asInstallTimeout(qor)).toBe(qor);
    expect(asInstallTimeout(new ShellError({ kind: 'stalled', seconds: 600 }))).toEqual(new InstallTimedOut('stalled', 600));
  });
});

describe('the shared tool api', () => {
  afterEach(() => fake.uninstall());

  it('runs through the installed bridge with the page language', async () => {
    fake.install();
    await expect(toolApi.versions('codex')).resolves.toEqual(answers.versions);
    expect(fake.calls[0]!.args).toMatchObject({ args: ['desktop', 'versions', 'codex'], lang: 'en' });
  });

  it('fails as a shell failure when there is no bridge', async () => {
    await expect(toolApi.overview()).rejects.toMatchObject({ name: 'ShellError', failure: { kind: 'unknown', detail: 'the host bridge is not available' } });
  });
});
