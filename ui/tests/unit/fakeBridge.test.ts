import { createToolApi } from '../../client/toolApi';
import { createToolClient } from '../../client/toolClient';
import { answers, demoOverview } from '../fixtures';
import { createFakeBridge, errorLine, installFakeBridge, okLine, uninstallFakeBridge, type FakeBridge } from '../fakeBridge';

const run = (fake: FakeBridge, args: string[], extra: Record<string, unknown> = {}) => fake.invoke('qor', { args, ...extra });

describe('fake bridge', () => {
  afterEach(() => uninstallFakeBridge());

  it('installs itself as the page bridge and removes itself', () => {
    const fake = installFakeBridge({ label: 'popover' });
    expect(window.__QOR_BRIDGE__).toBe(fake);
    expect(window.__QOR_BRIDGE__!.label).toBe('popover');
    uninstallFakeBridge();
    expect(window.__QOR_BRIDGE__).toBeUndefined();
  });

  it('answers from the demo world as the tool prints it', async () => {
    const fake = createFakeBridge();
    await expect(run(fake, ['desktop', 'overview'])).resolves.toEqual({ code: 0, stdout: `${okLine(demoOverview)}\n`, stderr: '' });
  });

  it('prefers an exact argument list to a command key, and one-shot answers in order to both', async () => {
    const fake = createFakeBridge()
      .answer('desktop connect', { data: 'any agent' })
      .answer(['desktop', 'connect', 'codex'], { data: 'codex' })
      .answerOnce('desktop connect', { data: 'first' })
      .answerOnce('desktop connect', { error: { code: 'QOR_KEY_INVALID', message: 'refused' } });
    const stdout = async (args: string[]) => ((await run(fake, args)) as { stdout: string }).stdout.trim();
    expect(await stdout(['desktop', 'connect', 'codex'])).toBe(okLine('codex'));
    expect(await stdout(['desktop', 'connect', 'kilo'])).toBe(okLine('first'));
    expect(await run(fake, ['desktop', 'connect', 'kilo'])).toEqual({ code: 1, stdout: `${errorLine('QOR_KEY_INVALID', 'refused')}\n`, stderr: '' });
    expect(await stdout(['desktop', 'connect', 'kilo'])).toBe(okLine('any agent'));
  });

  it('picks answers with a function of the arguments and can return raw outcomes', async () => {
    const fake = createFakeBridge().answer('desktop versions', (args) => ({ outcome: { code: 7, stdout: args[2]!, stderr: 'err' } }));
    await expect(run(fake, ['desktop', 'versions', 'pi'])).resolves.toEqual({ code: 7, stdout: 'pi', stderr: 'err' });
  });

  it.each([
    [['route', 'x'], 'command not allowed: route x'],
    [['desktop'], 'command not allowed: desktop '],
    [['login', '--json', 'x'], 'unexpected argument after login'],
    [['route', ''], 'unexpected argument after route'],
    [[], 'no command'],
    [['desktop', 'connect', 'a\0b'], 'argument contains NUL'],
  ])('refuses %j as the host does', async (args, detail) => {
    await expect(run(createFakeBridge(), args)).rejects.toBe(JSON.stringify({ kind: 'rejected', detail }));
  });

  it('applies the host’s window rule and language check', async () => {
    const popover = createFakeBridge({ label: 'popover' });
    await expect(run(popover, ['desktop', 'uninstall', 'codex'])).rejects.toBe('{"kind":"rejected","detail":"command not allowed from window popover"}');
    await expect(run(popover, ['desktop', 'overview'], { lang: 'fr' })).rejects.toBe('{"kind":"rejected","detail":"language not allowed: fr"}');
    await expect(run(createFakeBridge(), ['desktop', 'uninstall', 'codex'])).resolves.toMatchObject({ code: 0 });
  });

  it.each([
    ['qor', { args: 'desktop overview' }],
    ['qor', { args: ['x'], timeoutMs: -1 }],
    ['qor_stream', { args: ['login', '--json'] }],
    ['qor_stream', { args: ['login', '--json'], id: 's', timeoutMs: 5 }],
    ['size_popover', { height: '300' }],
    ['watch_paths', { paths: [1] }],
    ['no_such_command', {}],
  ])('refuses %s with bad arguments %j before any work', async (command, args) => {
    const fake = createFakeBridge();
    await expect(fake.invoke(command, args)).rejects.toEqual(expect.any(String));
  });

  it('fails unscripted runs clearly when the demo world is off', async () => {
    await expect(run(createFakeBridge({ demo: false }), ['desktop', 'doctor'])).rejects.toBe(
      '{"kind":"spawn","detail":"fake bridge: no answer for desktop doctor"}',
    );
  });

  it('streams each output line as a line event with the run’s id, before answering', async () => {
    const fake = createFakeBridge().answer('desktop install', { progress: [{ type: 'alive' }], data: answers.installResult });
    const heard: unknown[] = [];
    await fake.listen('qor://line', (payload) => heard.push(payload));
    const outcome = await fake.invoke('qor_stream', { args: ['desktop', 'install', 'codex'], id: 'abc-1' });
    expect(heard).toEqual([
      { id: 'abc-1', line: okLine({ type: 'alive' }) },
      { id: 'abc-1', line: okLine(answers.installResult) },
    ]);
    expect(outcome).toMatchObject({ code: 0 });
  });

  it('holds a run until released, and after a delay on the page’s timers', async () => {
    vi.useFakeTimers();
    try {
      let release!: () => void;
      const fake = createFakeBridge()
        .answer('desktop doctor', { data: 1, until: new Promise<void>((r) => (release = r)) })
        .answer('desktop models', { data: [], delayMs: 5000 });
      let doctorDone = false;
      let modelsDone = false;
      void run(fake, ['desktop', 'doctor']).then(() => (doctorDone = true));
      void run(fake, ['desktop', 'models']).then(() => (modelsDone = true));
      await vi.advanceTimersByTimeAsync(4999);
      expect([doctorDone, modelsDone]).toEqual([false, false]);
      await vi.advanceTimersByTimeAsync(1);
      expect(modelsDone).toBe(true);
      release();
      await fake.settled();
      expect(doctorDone).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('records calls as sent, even if the caller changes its arguments later', async () => {
    const fake = createFakeBridge();
    const args = { paths: ['/a'] };
    await fake.invoke('watch_paths', args);
    args.paths.push('/b');
    expect(fake.calls).toEqual([{ command: 'watch_paths', args: { paths: ['/a'] }, window: 'main' }]);
  });

  it('delivers addressed events only to this window, to listeners with or without a target', async () => {
    const fake = createFakeBridge({ label: 'popover' });
    const heard: string[] = [];
    await fake.listen('qor://popover-shown', () => heard.push('targeted'), { target: 'popover' });
    await fake.listen('qor://popover-shown', () => heard.push('any'));
    await fake.listen('qor://popover-shown', () => heard.push('for main'), { target: 'main' });
    fake.emit('qor://popover-shown', true, { target: 'popover' });
    fake.emit('qor://popover-shown', true, { target: 'main' });
    fake.emit('qor://popover-shown', true);
    expect(heard).toEqual(['targeted', 'any', 'any']);
  });

  it('drives the real client end to end', async () => {
    const fake = createFakeBridge().answer('desktop set', { error: { code: 'QOR_USAGE', message: 'no such key', hint: 'see config' } });
    const api = createToolApi(createToolClient({ invoke: fake.invoke, listen: (e, h) => fake.listen(e, h) }));
    await expect(api.set('codex', 'nope', '1')).rejects.toMatchObject({ name: 'QorError', code: 'QOR_USAGE', hint: 'see config' });
    expect(fake.toolCalls()).toEqual([['desktop', 'set', 'codex', 'nope', '1']]);
  });
});
