import { fireEvent, render, screen } from '@testing-library/preact';
import type { ActionDescriptor, RecentProject } from '../../model/agentPage';
import type { PageHandlers } from './handlers';
import { OpenAction } from './openAction';

const terminal = (status: ActionDescriptor['status']): ActionDescriptor => ({
  kind: 'open-terminal',
  primary: true,
  status,
  label: 'main.action.openShort',
  icon: 'terminal',
  tooltip: { key: 'tip.openTerminal', params: { name: 'Pi' } },
});

const projects: RecentProject[] = [
  { dir: '/Users/demo/code/alpha', name: 'alpha', at: 2 },
  { dir: '/Users/demo/code/beta', name: 'beta', at: 1 },
];

function handlersWith(recent: readonly RecentProject[], calls: string[]): PageHandlers {
  return {
    opening: null,
    projects: recent,
    openIn: (dir: string) => calls.push(`open ${dir}`),
    choose: () => calls.push('choose'),
  } as unknown as PageHandlers;
}

describe('open-in-terminal control', () => {
  it('opens the most recent project from the split button', () => {
    const calls: string[] = [];
    render(<OpenAction descriptor={terminal('ready')} handlers={handlersWith(projects, calls)} />);
    const main = screen.getByRole('button', { name: 'alpha' });
    expect(main.getAttribute('title')).toBe('Open a terminal in alpha');
    fireEvent.click(main);
    expect(calls).toEqual(['open /Users/demo/code/alpha']);
  });

  it('stays a split button, disabled with its reason, when projects cannot be opened', () => {
    const calls: string[] = [];
    const { container } = render(<OpenAction descriptor={terminal({ blocked: 'main.openBlocked' })} handlers={handlersWith(projects, calls)} />);
    const main = screen.getByRole('button', { name: 'alpha' }) as HTMLButtonElement;
    const toggle = screen.getByRole('button', { name: 'More projects' }) as HTMLButtonElement;
    expect(container.querySelector('.split-button')).not.toBeNull();
    expect([main.disabled, toggle.disabled]).toEqual([true, true]);
    expect(main.getAttribute('title')).toBe('Repair the config before opening.');
    expect(container.querySelector('.explained')?.getAttribute('title')).toBe('Repair the config before opening.');
    fireEvent.click(main);
    expect(calls).toEqual([]);
  });

  it('is a single choose-folder button without recent projects', () => {
    const calls: string[] = [];
    const { container } = render(<OpenAction descriptor={terminal('ready')} handlers={handlersWith([], calls)} />);
    expect(container.querySelector('.split-button')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Open in terminal' }));
    expect(calls).toEqual(['choose']);
  });
});
