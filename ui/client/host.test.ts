import { setLogSink } from '../model/problems';
import { createFakeBridge, okLine, type FakeBridge } from '../tests/fakeBridge';
import { demoOverview } from '../tests/fixtures';
import { consolePages } from './buildSettings';
import {
  checkForUpdate,
  connectProblemLog,
  copyText,
  hidePopover,
  homeToolPath,
  loadRememberedOverview,
  logEvent,
  onChanged,
  onNavigate,
  onPopoverShown,
  onSettings,
  openExternal,
  pickFolder,
  quit,
  revealPath,
  showMain,
  sizePopover,
  toolFolders,
  updateEndpoint,
  UPDATER_EVENT,
  watchPaths,
} from './host';

let fake: FakeBridge;
beforeEach(() => {
  fake = createFakeBridge().install();
});
afterEach(() => {
  fake.uninstall();
  setLogSink(null);
});

describe('remembered overview', () => {
  it.each([
    ['the envelope on the last non-empty line', `${okLine({ type: 'alive' })}\n${okLine(demoOverview)}\n\n\n`, demoOverview],
    ['an error envelope', JSON.stringify({ protocol: 11, ok: false, error: { code: 'C', message: 'm' } }), null],
    ['a line that is not an envelope', 'garbage', null],
    ['no file', null, null],
  ])('gives the data of %s', async (_name, text, expected) => {
    fake.handle('remembered_overview', { value: text });
    await expect(loadRememberedOverview()).resolves.toEqual(expected);
  });

  it('rejects when the host cannot read it, so the caller can report it', async () => {
    fake.handle('remembered_overview', { reject: 'task panicked' });
    await expect(loadRememberedOverview()).rejects.toBe('task panicked');
  });
});

describe('openExternal', () => {
  it.each([
    'http://console.qorai.example/console',
    'file:///etc/passwd',
    'javascript:alert(1)',
    'console.qorai.example/console',
    '//console.qorai.example',
    '',
  ])('refuses %j and opens nothing', async (address) => {
    await expect(openExternal(address)).rejects.toThrow(`refusing to open a non-https address: ${address}`);
    expect(fake.calls).toEqual([]);
  });

  it.each([consolePages.wallet, 'https://nodejs.org/en/download', 'HTTPS://Example.com/a?b=c'])('opens %s', async (address) => {
    await openExternal(address);
    expect(fake.calls).toEqual([{ command: 'fx:opener.open_url', args: { url: address }, window: 'main' }]);
  });
});

describe('host commands', () => {
  it('send their arguments as the host expects them', async () => {
    const paths = ['/a/settings.json'];
    await watchPaths(paths);
    paths.push('/b');
    await showMain();
    await showMain({ view: 'settings' });
    await hidePopover();
    await sizePopover(312);
    await quit();
    await logEvent('overview: failed', ['detail']);
    await revealPath('/Users/demo/.qor/app/qor');
    expect(fake.calls.map(({ command, args }) => [command, args])).toEqual([
      ['watch_paths', { paths: ['/a/settings.json'] }],
      ['show_main', { navigation: null }],
      ['show_main', { navigation: { view: 'settings' } }],
      ['hide_popover', {}],
      ['size_popover', { height: 312 }],
      ['quit', {}],
      ['log_event', { what: 'overview: failed', detail: ['detail'] }],
      ['fx:opener.reveal', { path: '/Users/demo/.qor/app/qor' }],
    ]);
  });

  it('copy through the host, from either window, and pass its refusal on', async () => {
    await copyText('qor doctor report\nline 2');
    expect(fake.callsOf('fx:clipboard.write_text').map((c) => c.args)).toEqual([{ text: 'qor doctor report\nline 2' }]);
    fake.label = 'popover';
    await copyText('/home/demo/.qor/app/qor');
    expect(fake.callsOf('fx:clipboard.write_text')[1]!.window).toBe('popover');
    fake.handle('fx:clipboard.write_text', { reject: 'the clipboard is not available' });
    await expect(copyText('x')).rejects.toBe('the clipboard is not available');
  });

  it('copy through the web clipboard when there is no host', async () => {
    fake.uninstall();
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    try {
      await copyText('plain page');
    } finally {
      vi.unstubAllGlobals();
    }
    expect(writeText).toHaveBeenCalledWith('plain page');
  });

  it('pick a folder, or null when the chooser is cancelled', async () => {
    await expect(pickFolder({ title: 'Open in' })).resolves.toBeNull();
    fake.handle('fx:dialog.pick_folder', { value: '/Users/demo/code' });
    await expect(pickFolder()).resolves.toBe('/Users/demo/code');
    expect(fake.callsOf('fx:dialog.pick_folder')[0]!.args).toEqual({ title: 'Open in' });
  });

  it('find the stable tool copy under the home folder', async () => {
    fake.handle('fx:path.home', { value: '/Users/demo/' });
    await expect(homeToolPath()).resolves.toBe('/Users/demo/.qor/app/qor');
  });

  it('ask the host for the tool home in use and the update endpoint', async () => {
    fake.handle('fx:path.home', { value: '/home/ana' }).handle('fx:path.qor_home', { value: '/srv/qor' });
    await expect(toolFolders()).resolves.toEqual({ home: '/home/ana', qorHome: '/srv/qor' });
    fake.handle('fx:path.qor_home', { value: '' });
    await expect(toolFolders()).rejects.toThrow('the tool home is unknown');
    await expect(updateEndpoint()).resolves.toBeNull();
    fake.handle('fx:updater.endpoint', { value: 'https://updates.qorai.example/desktop/alpha/latest.json' });
    await expect(updateEndpoint()).resolves.toBe('https://updates.qorai.example/desktop/alpha/latest.json');
  });

  it('hand the problem log to log_event, masked', async () => {
    connectProblemLog();
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { logProblem } = await import('../model/problems');
    logProblem('install: failed', new Error('key qk-abcdefgh1234 refused'));
    quiet.mockRestore();
    await fake.settled();
    expect(fake.callsOf('log_event')[0]!.args).toEqual({
      what: 'install: failed',
      detail: [{ name: 'Error', message: 'key <redacted> refused' }],
    });
  });
});

describe('subscriptions', () => {
  it('hear changes from anywhere, and addressed events only for this window', async () => {
    const seen: unknown[] = [];
    await onChanged(() => seen.push('changed'));
    await onNavigate((n) => seen.push(['navigate', n]));
    await onSettings(() => seen.push('settings'));
    fake.emit('qor://changed', null);
    fake.emit('qor://navigate', { view: 'agent', id: 'codex' }, { target: 'main' });
    fake.emit('qor://navigate', { view: 'lost' }, { target: 'popover' });
    fake.emit('qor://navigate', { view: 'unaddressed' });
    fake.emit('qor://settings', null, { target: 'main' });
    expect(seen).toEqual(['changed', ['navigate', { view: 'agent', id: 'codex' }], 'settings']);
  });

  it('tell the popover whether a refresh is due only when the payload is exactly true', async () => {
    fake.label = 'popover';
    const due: boolean[] = [];
    await onPopoverShown((d) => due.push(d));
    for (const payload of [true, false, 'true', 1, null]) fake.emit('qor://popover-shown', payload, { target: 'popover' });
    expect(due).toEqual([true, false, false, false, false]);
  });

  it('stop when unsubscribed', async () => {
    let count = 0;
    const stop = await onChanged(() => (count += 1));
    fake.emit('qor://changed', null);
    stop();
    fake.emit('qor://changed', null);
    expect(count).toBe(1);
  });
});

describe('updates', () => {
  it('find nothing when the facility has no release', async () => {
    await expect(checkForUpdate()).resolves.toBeNull();
    expect(fake.callsOf('fx:updater.check')[0]!.args).toEqual({ timeoutMs: 30_000 });
  });

  it('trim the release notes, and install with the progress of this download only', async () => {
    fake.handle('fx:updater.check', { value: { version: '0.5.0', notes: '  \n' } });
    expect((await checkForUpdate())!.notes).toBeNull();
    fake.handle('fx:updater.check', { value: { version: '0.5.0', notes: '\n## English\nFaster.\n' } });
    const release = (await checkForUpdate())!;
    expect(release).toMatchObject({ version: '0.5.0', notes: '## English\nFaster.' });

    fake.handle('fx:updater.install', ({ id }) => {
      fake.emit(UPDATER_EVENT, { id, event: 'Started', contentLength: 100 });
      fake.emit(UPDATER_EVENT, { id: 'update-999', event: 'Progress', chunkLength: 7 });
      fake.emit(UPDATER_EVENT, { id, event: 'Progress', chunkLength: 40 });
      return null;
    });
    const events: unknown[] = [];
    await release.install((e) => events.push(e));
    expect(events).toEqual([
      { event: 'Started', contentLength: 100 },
      { event: 'Progress', chunkLength: 40 },
    ]);
    expect(fake.listenerCount(UPDATER_EVENT)).toBe(0);
  });

  it('refuse the facilities of the main window in the popover', async () => {
    fake.label = 'popover';
    await expect(checkForUpdate()).rejects.toMatch(/not allowed/);
    await expect(openExternal('https://console.qorai.example/console')).resolves.toBeUndefined();
  });
});
