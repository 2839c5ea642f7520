import { act, fireEvent, render, screen } from '@testing-library/preact';
import { applyLogEvent, freshLog, type InstallLog, type LogEvent } from './installLog';
import { CommandOutput, DownloadDisplay, InstallPanel, statusKey } from './installDisplay';

const MiB = 1_048_576;

function play(events: LogEvent[]): InstallLog {
  return events.reduce<InstallLog>((log, event) => applyLogEvent(log, 'install', event), freshLog('install'));
}

describe('install displays', () => {
  it.each([
    ['no log', null, 'main.install.starting'],
    ['no command yet', freshLog('install'), 'main.install.starting'],
    ['a command', play([{ type: 'started', command: 'npm i -g x' }]), 'main.install.running'],
    ['a stage', play([{ type: 'started', command: 'x' }, { type: 'stage', stage: 'verify' }]), 'main.install.stage.verify'],
  ])('the status line with %s', (_name, log, key) => {
    expect(statusKey(log)).toBe(key);
  });

  it('draws a determinate bar from the floor of a resumed download, an indeterminate one without a total', () => {
    const resumed = applyLogEvent(play([{ type: 'progress', received: 20 * MiB, total: 80 * MiB, at: 5 }]), 'install', { type: 'began' });
    const { unmount } = render(<DownloadDisplay log={resumed} />);
    const bar = screen.getByRole('progressbar') as HTMLProgressElement;
    expect(bar.getAttribute('value')).toBe(String(20 * MiB));
    expect(bar.getAttribute('max')).toBe(String(80 * MiB));
    expect(document.querySelector('.install__hint')?.textContent).toBe('20 / 80 MB · 25%');
    unmount();
    render(<DownloadDisplay log={play([{ type: 'stage', stage: 'download' }])} />);
    expect(screen.getByRole('progressbar').hasAttribute('value')).toBe(false);
    expect(document.querySelector('.install__hint')?.textContent).toBe('This may take a few minutes. You can keep using QOR meanwhile.');
  });

  it('builds the output only while its disclosure is open', () => {
    const log = play([{ type: 'started', command: 'npm i -g x' }, { type: 'output', line: 'one' }, { type: 'output', line: 'two' }]);
    render(<CommandOutput log={log} />);
    expect(document.querySelector('.install__command')?.textContent).toBe('npm i -g x');
    expect(document.querySelector('.install__lines')).toBeNull();
    const details = document.querySelector('details') as HTMLDetailsElement;
    act(() => {
      details.open = true;
      fireEvent(details, new Event('toggle'));
    });
    expect(document.querySelector('.install__lines')?.textContent).toBe('one\ntwo');
  });

  it('shows no command or output once a stage runs', () => {
    const { container } = render(<CommandOutput log={play([{ type: 'started', command: 'x' }, { type: 'stage', stage: 'unpack' }])} />);
    expect(container.innerHTML).toBe('');
  });

  it('draws the full panel with a spinner except while downloading', () => {
    const { unmount } = render(<InstallPanel log={play([{ type: 'stage', stage: 'unpack' }])} />);
    expect(document.querySelector('.install__title')?.textContent).toBe('Unpacking');
    expect(document.querySelector('.spinner')).not.toBeNull();
    unmount();
    render(<InstallPanel log={play([{ type: 'stage', stage: 'download' }])} />);
    expect(document.querySelector('.spinner')).toBeNull();
    expect(screen.getByRole('progressbar')).toBeTruthy();
  });
});
