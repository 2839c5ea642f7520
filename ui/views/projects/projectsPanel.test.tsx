import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import type { LoadState } from '../../model/loader';
import type { Session, SessionList } from '../../model/records';
import { SHOWN_LIMIT, type ChosenSession } from '../../model/sessions';
import type { SelectionFailure } from '../../model/machines/selection';
import { ProjectsPanel, type ProjectsPanelProps } from './projectsPanel';
import { FOLDERS_FIRST_FRAME, FOLDERS_PER_FRAME } from './sessionsPanel';

const NOW = Date.UTC(2026, 0, 20, 12);
const hoursAgo = (h: number) => new Date(NOW - h * 3_600_000).toISOString();

let serial = 0;
function session(dir: string, fields: Partial<Session> = {}): Session {
  serial += 1;
  return { id: `s${serial}`, title: `Session ${serial}`, updatedAt: hoursAgo(serial), branch: null, blocked: null, action: 'resume', dir, ...fields };
}

const list = (sessions: Session[], extra: Partial<SessionList> = {}): SessionList => ({
  agent: 'codex',
  supported: true,
  deletable: true,
  line: 'qor',
  sessions,
  ...extra,
});
const ready = (value: SessionList): LoadState<SessionList> => ({ status: 'ready', value, at: NOW });

interface Calls {
  open: string[];
  resume: Array<[string, string]>;
  choose: number;
  retry: number;
  deleted: ChosenSession[][];
}

function setup(overrides: Partial<ProjectsPanelProps> = {}) {
  const calls: Calls = { open: [], resume: [], choose: 0, retry: 0, deleted: [] };
  const props: ProjectsPanelProps = {
    agentName: 'Codex',
    projects: [],
    sessions: { status: 'loading' },
    routeName: null,
    openStatus: 'ready',
    now: NOW,
    onOpen: (dir) => calls.open.push(dir),
    onResume: (dir, id) => calls.resume.push([dir, id]),
    onChoose: () => (calls.choose += 1),
    onRetry: () => (calls.retry += 1),
    onDelete: async (chosen) => {
      calls.deleted.push([...chosen]);
      return [];
    },
    ...overrides,
  };
  const view = render(<ProjectsPanel {...props} />);
  const redraw = (more: Partial<ProjectsPanelProps>) => view.rerender(<ProjectsPanel {...props} {...more} />);
  return { calls, view, redraw };
}

const toggleOf = (name: string) => screen.getByRole('button', { name: new RegExp(`^${name}\\b`) });
const rowsOf = (container: Element) => [...container.querySelectorAll('.sessions__row')] as HTMLElement[];

describe('which panel is drawn', () => {
  const project = { dir: '/Users/demo/code/app', name: 'app', at: NOW - 2 * 3_600_000 };
  it.each([
    ['loading, ready', { status: 'loading' }, 'ready', ['Sessions', 'Loading sessions…']],
    ['empty, ready', ready(list([])), 'ready', ['Sessions', 'No sessions yet']],
    ['unsupported', ready(list([], { supported: false })), 'ready', ['Recent projects', 'app', '~/code/app', '2 hr ago']],
    ['failed', { status: 'failed', error: new Error('x') }, 'ready', ['Recent projects', 'Could not load the sessions']],
  ] as const)('%s', (_name, sessions, openStatus, texts) => {
    const { view } = setup({ sessions: sessions as LoadState<SessionList>, openStatus, projects: [project] });
    for (const text of texts) expect(view.container.textContent).toContain(text);
  });

  it('draws nothing while loading or without projects when opening is blocked', () => {
    expect(setup({ openStatus: { blocked: 'main.openBlocked' } }).view.container.innerHTML).toBe('');
    expect(setup({ sessions: ready(list([], { supported: false })), openStatus: { blocked: 'main.openBlocked' } }).view.container.innerHTML).toBe('');
  });

  it('opens a project, chooses a folder and retries a failed load', () => {
    const { calls } = setup({ sessions: { status: 'failed', error: new Error('x') }, projects: [project] });
    fireEvent.click(screen.getByRole('button', { name: 'Open a terminal in app' }));
    fireEvent.click(screen.getByRole('button', { name: 'Open a terminal in a folder…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(calls).toMatchObject({ open: [project.dir], choose: 1, retry: 1 });
  });

  it('offers no terminal buttons on projects while opening is blocked', () => {
    setup({ sessions: ready(list([], { supported: false })), projects: [project], openStatus: { blocked: 'main.openBlocked' } });
    expect(screen.queryByRole('button', { name: /Open a terminal/ })).toBeNull();
  });
});

describe('sessions panel', () => {
  it('shows eight of nine folders until asked for all, and keeps all shown', () => {
    const sessions = Array.from({ length: 9 }, (_, i) => session(`/w/f${i}`));
    const { view, redraw } = setup({ sessions: ready(list(sessions)) });
    expect(view.container.querySelectorAll('.projects__group')).toHaveLength(8);
    fireEvent.click(screen.getByRole('button', { name: 'Show 1 more folders' }));
    expect(view.container.querySelectorAll('.projects__group')).toHaveLength(9);
    fireEvent.click(toggleOf('f3'));
    redraw({ sessions: ready(list([...sessions])) });
    expect(view.container.querySelectorAll('.projects__group')).toHaveLength(9);
  });

  it('draws a long list of folders a slice per frame, newest first, until all are there', async () => {
    const count = SHOWN_LIMIT + 3 * FOLDERS_PER_FRAME + 5;
    const sessions = Array.from({ length: count }, (_, i) => session(`/w/f${i}`));
    const { view } = setup({ sessions: ready(list(sessions)) });
    const names = () => [...view.container.querySelectorAll('.projects__name')].map((name) => name.textContent);
    fireEvent.click(screen.getByRole('button', { name: `Show ${count - SHOWN_LIMIT} more folders` }));
    expect(names()).toEqual(sessions.slice(0, SHOWN_LIMIT + FOLDERS_FIRST_FRAME).map((_, i) => `f${i}`));
    expect(view.container.querySelector('.projects__more')).toBeNull();
    await waitFor(() => expect(names()).toHaveLength(count));
    expect(names()).toEqual(sessions.map((_, i) => `f${i}`));
  });

  it('hands focus to the first folder or session a more button brought, as the button goes away', () => {
    const folders = Array.from({ length: 9 }, (_, i) => session(`/w/f${i}`));
    const many = Array.from({ length: 10 }, () => session('/w/f0'));
    const { view } = setup({ sessions: ready(list([...folders, ...many])) });
    fireEvent.click(screen.getByRole('button', { name: 'Show 1 more folders' }));
    expect(document.activeElement).toBe(toggleOf('f8'));
    fireEvent.click(toggleOf('f0'));
    fireEvent.click(screen.getByRole('button', { name: 'Show 3 more' }));
    const ninth = rowsOf(view.container)[SHOWN_LIMIT]!;
    expect(ninth.contains(document.activeElement)).toBe(true);
    expect(document.activeElement?.tagName).toBe('INPUT');
  });

  it('opens one folder at a time, with its first eight sessions', () => {
    const many = Array.from({ length: 10 }, () => session('/w/big'));
    const { view } = setup({ sessions: ready(list([...many, session('/w/small')])) });
    fireEvent.click(toggleOf('big'));
    expect(toggleOf('big').getAttribute('aria-expanded')).toBe('true');
    expect(rowsOf(view.container)).toHaveLength(8);
    fireEvent.click(screen.getByRole('button', { name: 'Show 2 more' }));
    expect(rowsOf(view.container)).toHaveLength(10);
    fireEvent.click(toggleOf('small'));
    expect(toggleOf('big').getAttribute('aria-expanded')).toBe('false');
    expect(rowsOf(view.container)).toHaveLength(1);
    fireEvent.click(toggleOf('big'));
    expect(rowsOf(view.container)).toHaveLength(8);
  });

  it('draws each next step: resume, fork on its line, and a dimmed blocked row', () => {
    const resume = session('/w/app', { title: 'Resume me', branch: 'main' });
    const fork = session('/w/app', { title: 'Fork me', action: 'fork' });
    const gone = session('/w/app', { title: '  ', blocked: 'missing-dir' });
    const { view, calls } = setup({ sessions: ready(list([resume, fork, gone])), routeName: 'Team proxy' });
    fireEvent.click(toggleOf('app'));
    const [first, second, third] = rowsOf(view.container);
    expect(first?.querySelector('.sessions__branch')?.textContent).toBe('main');
    fireEvent.click(within(first!).getByRole('button', { name: 'Continue this session' }));
    expect(second?.querySelector('.sessions__reason')?.textContent).toBe('Continues in a copy on the current route');
    fireEvent.click(within(second!).getByRole('button', { name: 'Continue on Team proxy' }));
    expect(calls.resume).toEqual([
      ['/w/app', resume.id],
      ['/w/app', fork.id],
    ]);
    expect(third?.className).toContain('sessions__row--dimmed');
    expect(third?.getAttribute('title')).toBe('The folder no longer exists');
    expect(third?.querySelector('.sessions__title')?.textContent).toBe('Untitled session');
    expect(within(third!).queryAllByRole('button')).toHaveLength(0);
  });

  it('blocks new sessions and resuming with the reason while the page opens something', () => {
    const { view, calls } = setup({ sessions: ready(list([session('/w/app')])), openStatus: { blocked: 'main.disabled.busy' } });
    fireEvent.click(toggleOf('app'));
    const newSession = screen.getByRole('button', { name: 'New session in app' }) as HTMLButtonElement;
    const resume = within(rowsOf(view.container)[0]!).getByRole('button', { name: 'Continue this session' }) as HTMLButtonElement;
    for (const button of [newSession, resume]) {
      expect(button.disabled).toBe(true);
      expect(document.getElementById(button.getAttribute('aria-describedby') ?? '')?.textContent).toBe('Another operation is in progress');
    }
    expect(screen.queryByRole('button', { name: 'Open a terminal in a folder…' })).toBeNull();
    expect(calls.open).toEqual([]);
  });

  it('has no checkboxes when the list cannot be deleted', () => {
    const { view } = setup({ sessions: ready(list([session('/w/app')], { deletable: false })) });
    fireEvent.click(toggleOf('app'));
    expect(view.container.querySelectorAll('input[type="checkbox"]')).toHaveLength(0);
  });
});

describe('selecting and deleting', () => {
  function twoFolders(onDelete?: ProjectsPanelProps['onDelete']) {
    const a = [session('/w/alpha', { title: 'A one' }), session('/w/alpha', { title: 'A two' }), session('/w/alpha', { title: 'A three' })];
    const b = [session('/w/beta', { title: 'B one' })];
    const all = [...a, ...b];
    const panel = setup({ sessions: ready(list(all)), ...(onDelete ? { onDelete } : {}) });
    const check = (title: string) => fireEvent.click(screen.getByRole('checkbox', { name: `Select session ${title}` }));
    fireEvent.click(toggleOf('alpha'));
    check('A one');
    check('A two');
    fireEvent.click(toggleOf('beta'));
    check('B one');
    return { ...panel, a, b, all };
  }

  it('counts across folders, badges each folder and names both folders in the dialog', () => {
    const { view } = twoFolders();
    expect(view.container.querySelector('.sessions__count')?.textContent).toBe('3 selected');
    expect([...view.container.querySelectorAll('.sessions__badge')].map((b) => b.textContent)).toEqual(['2 selected', '1 selected']);
    fireEvent.click(screen.getByRole('button', { name: 'Delete 3 sessions' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Delete 3 Codex sessions?')).toBeTruthy();
    const where = within(dialog).getByRole('list', { name: 'Folders' });
    expect([...where.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['alpha/w/alpha2 sessions', 'beta/w/beta1 session']);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(view.container.querySelector('.sessions__count')?.textContent).toBe('3 selected');
  });

  it('selects and clears a whole folder with its group checkbox', () => {
    const { view } = twoFolders();
    fireEvent.click(toggleOf('alpha'));
    const group = screen.getByRole('checkbox', { name: 'Select all' }) as HTMLInputElement;
    expect(group.getAttribute('aria-checked')).toBe('mixed');
    fireEvent.click(group);
    expect(view.container.querySelector('.sessions__count')?.textContent).toBe('4 selected');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select none' }));
    expect(view.container.querySelector('.sessions__count')?.textContent).toBe('1 selected');
  });

  it('locks the selection while deleting, then keeps the failures selected with their reasons', async () => {
    let finish: (failures: SelectionFailure[]) => void = () => undefined;
    const chosen: ChosenSession[][] = [];
    const { view, a } = twoFolders((sessions) => {
      chosen.push([...sessions]);
      return new Promise((resolve) => (finish = resolve));
    });
    fireEvent.click(toggleOf('alpha'));
    fireEvent.click(screen.getByRole('button', { name: 'Delete 3 sessions' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete 3 sessions' }));
    expect(chosen[0]?.map((s) => [s.title, s.dir])).toEqual([
      ['A one', '/w/alpha'],
      ['A two', '/w/alpha'],
      ['B one', '/w/beta'],
    ]);
    const deleting = screen.getByRole('button', { name: 'Deleting…' }) as HTMLButtonElement;
    expect(deleting.disabled).toBe(true);
    const boxes = [...view.container.querySelectorAll('input[type="checkbox"]')] as HTMLInputElement[];
    expect(boxes.length).toBeGreaterThan(3);
    expect(boxes.every((box) => box.disabled)).toBe(true);
    expect((screen.getByRole('button', { name: 'Clear selection' }) as HTMLButtonElement).disabled).toBe(true);
    expect(view.container.querySelector('.sessions__bar .explained')?.getAttribute('title')).toBe('Wait until the deletion finishes');

    await act(async () => finish([{ id: a[1]!.id, title: 'A two', reason: 'active' }]));
    const failures = view.container.querySelector('.sessions__failures');
    expect(failures?.getAttribute('role')).toBe('status');
    expect(failures?.textContent).toBe('1 session could not be deleted:A two It is still open in Codex');
    expect(view.container.querySelector('.sessions__count')?.textContent).toBe('1 selected');
  });

  it('counts every chosen session as unknown when the handler breaks', async () => {
    const { view } = twoFolders(() => Promise.reject(new Error('boom')));
    fireEvent.click(screen.getByRole('button', { name: 'Delete 3 sessions' }));
    await act(async () => {
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Delete 3 sessions' }));
    });
    expect(view.container.querySelectorAll('.sessions__failures li')).toHaveLength(3);
    expect(view.container.querySelector('.sessions__why')?.textContent).toBe('The result is unknown; the list shows what is left');
  });

  it('drops a session that vanished from the list out of the selection', () => {
    const { view, redraw, all } = twoFolders();
    redraw({ sessions: ready(list(all.filter((s) => s.title !== 'B one'))) });
    expect(view.container.querySelector('.sessions__count')?.textContent).toBe('2 selected');
    redraw({ sessions: { status: 'failed', error: new Error('x') } });
    redraw({ sessions: ready(list(all)) });
    expect(view.container.querySelector('.sessions__bar')).toBeNull();
  });
});
