import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { checkForUpdate, relaunch, revealPath, toolFolders, updateEndpoint, UPDATER_EVENT } from '../../client/host';
import { toolApi } from '../../client/toolApi';
import { createApp } from '../../model/overview/app';
import { createAgentActions } from '../../model/operations/appActions';
import { createUpdater, type Updater } from '../../model/updater/updater';
import { installFakeBridge, uninstallFakeBridge, type FakeBridge, type FakeBridgeOptions } from '../../tests/fakeBridge';
import { demoOverview } from '../../tests/fixtures';
import { createLogBook } from '../install/logBook';
import { UpdatedShell } from './updatedShell';

let fake: FakeBridge;

const NOTES = '## English\nFaster start.\n## 中文\n启动更快。';

async function about(options: FakeBridgeOptions = {}) {
  Object.defineProperty(window, 'innerWidth', { value: 1280, configurable: true });
  fake = installFakeBridge({ updateEndpoint: 'https://updates.qorai.example/desktop/alpha/latest.json', ...options });
  fake.answer('desktop overview', { data: demoOverview });
  const app = createApp({ tool: toolApi }, createAgentActions);
  const updater: Updater = createUpdater({ facility: { check: checkForUpdate, relaunch }, info: () => undefined });
  const services = { updater, updateEndpoint, toolFolders, reveal: revealPath };
  render(<UpdatedShell app={app} logBook={createLogBook((run) => setTimeout(run, 0))} services={services} />);
  await act(async () => {
    await app.actions.refresh();
  });
  await act(async () => {
    app.actions.openSettings('about');
    await fake.settled();
  });
  return { app, updater };
}

const updateRow = () => document.querySelector('.settings__update') as HTMLElement;
const button = () => within(updateRow()).getByRole('button');
const settingsRail = () => screen.getByRole('navigation', { name: 'Settings' });

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => uninstallFakeBridge());

describe('about: updates', () => {
  it('checks, shows the release and its notes in the language, downloads with a bar, and restarts', async () => {
    await about();
    expect(updateRow().textContent).toContain('0.4.0-alpha.27');
    await waitFor(() => expect(document.querySelector('.settings__channel')?.textContent).toBe('Alpha'));
    expect(within(updateRow()).getByRole('status').textContent).toBe('Not checked yet');
    expect(within(settingsRail()).queryByRole('img', { name: 'Update available' })).toBeNull();

    fake.handle('fx:updater.check', { value: { version: '0.5.0', notes: NOTES } });
    fireEvent.click(button());
    await waitFor(() => expect(within(updateRow()).getByRole('status').textContent).toBe('Version 0.5.0 is available'));
    expect(document.querySelector('.settings__notes')?.textContent).toBe('Faster start.');
    expect(button().textContent).toBe('Download and install');
    expect(button().classList.contains('button--primary')).toBe(true);
    expect(within(settingsRail()).getByRole('img', { name: 'Update available' })).toBeTruthy();

    let finish!: () => void;
    let emit!: (event: object) => void;
    fake.handle('fx:updater.install', ({ id }) => {
      emit = (event) => fake.emit(UPDATER_EVENT, { id, ...event });
      return new Promise<null>((resolve) => (finish = () => resolve(null)));
    });
    fireEvent.click(button());
    await waitFor(() => expect(fake.callsOf('fx:updater.install')).toHaveLength(1));
    act(() => {
      emit({ event: 'Started', contentLength: 2000 });
      emit({ event: 'Progress', chunkLength: 850 });
    });
    const bar = document.querySelector('progress.settings__progress') as HTMLProgressElement;
    expect(bar.getAttribute('max')).toBe('100');
    expect(bar.getAttribute('value')).toBe('42');
    expect(button().textContent).toBe('Downloading 42%');
    expect(button().getAttribute('aria-busy')).toBe('true');
    finish();
    await waitFor(() =>
      expect(within(updateRow()).getByRole('status').textContent).toBe('Version 0.5.0 is installed. Restart QOR to use it.'),
    );
    expect(document.querySelector('.settings__progress')).toBeNull();
    fireEvent.click(button());
    await waitFor(() => expect(fake.callsOf('fx:process.relaunch')).toHaveLength(1));
  });

  it('shows megabytes and no bar while the size is unknown, and a failed download offers a retry', async () => {
    const { updater } = await about();
    fake.handle('fx:updater.check', { value: { version: '0.5.0', notes: null } });
    await act(() => updater.check(false));
    let fail!: () => void;
    let emit!: (event: object) => void;
    fake.handle('fx:updater.install', ({ id }) => {
      emit = (event) => fake.emit(UPDATER_EVENT, { id, ...event });
      return new Promise((_, reject) => (fail = () => reject('the download was cut short (3 of 9 bytes); nothing was installed')));
    });
    fireEvent.click(button());
    await waitFor(() => expect(fake.callsOf('fx:updater.install')).toHaveLength(1));
    act(() => {
      emit({ event: 'Started', contentLength: null });
      emit({ event: 'Progress', chunkLength: 3 * 1_048_576 + 600_000 });
    });
    expect(button().textContent).toBe('Downloaded 3.6 MB');
    expect(document.querySelector('.settings__progress')).toBeNull();
    fail();
    await waitFor(() => expect(document.querySelector('.settings__notice')).toBeTruthy());
    const notice = document.querySelector('.settings__notice') as HTMLElement;
    expect(notice.textContent).toContain('Could not download the update');
    expect(notice.textContent).toContain('cut short');
    expect(button().textContent).toBe('Try again');
    // The release is still known.
    expect(within(settingsRail()).getByRole('img', { name: 'Update available' })).toBeTruthy();
  });

  it('shows a failed manual check, but a failed automatic one leaves no trace', async () => {
    const { updater } = await about();
    fake.handle('fx:updater.check', { reject: 'the update server did not answer within 30 s' });
    await act(() => updater.check(false));
    expect(within(updateRow()).getByRole('status').textContent).toBe('Not checked yet');
    expect(document.querySelector('.settings__notice')).toBeNull();
    await act(async () => {
      fireEvent.click(button());
      await fake.settled();
    });
    const notice = await waitFor(() => {
      const found = document.querySelector('.settings__notice');
      if (!found) throw new Error('no notice yet');
      return found as HTMLElement;
    });
    expect(notice.querySelector('.banner--warning')).toBeTruthy();
    expect(notice.textContent).toContain('Could not check for updates');
    expect(notice.textContent).toContain('within 30 s');
    expect(button().textContent).toBe('Check for updates');
  });

  it('has no channel chip when the build has no update endpoint', async () => {
    await about({ updateEndpoint: null });
    expect(document.querySelector('.settings__channel')).toBeNull();
  });
});

describe('about: versions', () => {
  it('shows the tool in the tool home in use with its version, and reveals it', async () => {
    await about({ home: '/home/ana', qorHome: '/home/ana/sandbox/qor' });
    const row = screen.getByText('qor command line').closest('.list-row') as HTMLElement;
    await waitFor(() => expect(row.querySelector('.list-row__detail')?.textContent).toBe('~/sandbox/qor/app/qor'));
    expect(row.textContent).toContain(demoOverview.version);
    fireEvent.click(within(row).getByRole('button', { name: 'Show in Finder' }));
    await waitFor(() => expect(fake.callsOf('fx:opener.reveal').map((c) => c.args)).toEqual([{ path: '/home/ana/sandbox/qor/app/qor' }]));
  });

  it('shows a failed reveal under the section until the next attempt', async () => {
    await about();
    fake.handle('fx:opener.reveal', { reject: 'no such file: /Users/demo/.qor/app/qor' });
    const reveal = () => screen.getByRole('button', { name: 'Show in Finder' });
    fireEvent.click(reveal());
    const notice = await waitFor(() => {
      const found = document.querySelector('#settings-versions .settings__notice');
      if (!found) throw new Error('no notice yet');
      return found as HTMLElement;
    });
    expect(notice.textContent).toContain('Could not show this file in Finder.');
    expect(notice.textContent).toContain('no such file');
    fake.handle('fx:opener.reveal', { value: null });
    fireEvent.click(reveal());
    await waitFor(() => expect(fake.callsOf('fx:opener.reveal')).toHaveLength(2));
    expect(document.querySelector('#settings-versions .settings__notice')).toBeNull();
  });
});
