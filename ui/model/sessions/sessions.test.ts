import type { Session, SessionList } from '../records';
import type { LoadState } from '../loader';
import type { SelectionState } from '../machines/selection';
import {
  chosenSessions,
  deleteFailureMessage,
  deleteReasonKey,
  deletionBar,
  deletionFolders,
  folderResume,
  forkLineText,
  groupSessions,
  keepUnchanged,
  limited,
  listedIds,
  sessionItem,
  sessionsView,
  type FolderGroup,
} from './index';

let serial = 0;
function session(fields: Partial<Session> & { dir: string }): Session {
  serial += 1;
  return { id: `s${serial}`, title: `Session ${serial}`, updatedAt: null, branch: null, blocked: null, action: 'resume', ...fields };
}

const list = (sessions: Session[], extra: Partial<SessionList> = {}): SessionList => ({
  agent: 'claude-code',
  supported: true,
  deletable: true,
  line: 'qor',
  sessions,
  ...extra,
});

const ready = (value: SessionList): LoadState<SessionList> => ({ status: 'ready', value, at: 1 });
const day = (n: number) => `2026-01-${String(n).padStart(2, '0')}T10:00:00Z`;

function groupsOf(view: ReturnType<typeof sessionsView>): readonly FolderGroup[] {
  if (view.status !== 'sessions') throw new Error(`expected sessions, got ${view.status}`);
  return view.groups;
}

describe('session items', () => {
  it.each([
    ['a blank title is untitled', { title: '   ' }, { title: null }],
    ['a missing title is untitled', { title: null }, { title: null }],
    ['titles are trimmed', { title: '  Fix it ' }, { title: 'Fix it' }],
    ['an unreadable time is no time', { updatedAt: 'yesterday-ish' }, { at: null }],
    ['a time is read into milliseconds', { updatedAt: '2026-01-02T00:00:00Z' }, { at: Date.UTC(2026, 0, 2) }],
  ])('%s', (_name, fields, expected) => {
    expect(sessionItem(session({ dir: '/p', ...fields }), 'qor')).toMatchObject(expected);
  });

  it.each([
    ['resume when not a fork', { action: 'resume' }, 'qor', { kind: 'resume' }],
    ['fork on the list line', { action: 'fork' }, 'own', { kind: 'fork', line: 'own' }],
    ['resume a fork when the list has no line', { action: 'fork' }, null, { kind: 'resume' }],
    ['blocked wins over fork', { action: 'fork', blocked: 'missing-dir' }, 'qor', { kind: 'none', reason: 'missing-dir' }],
  ] as const)('%s', (_name, fields, line, next) => {
    expect(sessionItem(session({ dir: '/p', ...fields }), line).next).toEqual(next);
  });

  it('names a fork line by the custom route only on the gateway line', () => {
    expect(forkLineText('qor', 'Team proxy')).toBe('Team proxy');
    expect(forkLineText('qor', null)).toBe('QorAI');
    expect(forkLineText('own', 'Team proxy')).toBe('Original settings');
  });
});

describe('grouping by folder', () => {
  it('puts a folder written with and without a trailing slash into one group named by its first text', () => {
    const groups = groupSessions(
      list([
        session({ dir: '/work/app/', updatedAt: day(1) }),
        session({ dir: '/work/app', updatedAt: day(3) }),
        session({ dir: '/work/app\\', updatedAt: day(2) }),
      ]),
    );
    expect(groups).toHaveLength(1);
    expect(groups[0]).toMatchObject({ dir: '/work/app/', name: 'app', at: Date.parse(day(3)) });
    expect(groups[0]?.sessions.map((s) => s.at)).toEqual([day(3), day(2), day(1)].map(Date.parse));
  });

  it('keeps the root folder apart from its children', () => {
    const groups = groupSessions(list([session({ dir: '/' }), session({ dir: '/x' })]));
    expect(groups.map((g) => g.dir)).toEqual(['/', '/x']);
  });

  it('orders newest first, untimed last, ties in list order, for sessions and folders alike', () => {
    const a1 = session({ dir: '/a', updatedAt: null });
    const a2 = session({ dir: '/a', updatedAt: day(5) });
    const a3 = session({ dir: '/a', updatedAt: null });
    const a4 = session({ dir: '/a', updatedAt: day(5) });
    const b = session({ dir: '/b', updatedAt: null });
    const c = session({ dir: '/c', updatedAt: day(5) });
    const d = session({ dir: '/d', updatedAt: day(9) });
    const groups = groupSessions(list([a1, a2, b, a3, c, a4, d]));
    expect(groups.map((g) => g.dir)).toEqual(['/d', '/a', '/c', '/b']);
    expect(groups[1]?.sessions.map((s) => s.id)).toEqual([a2.id, a4.id, a1.id, a3.id]);
    expect(groups[3]?.at).toBeNull();
  });
});

describe('sessions view', () => {
  it.each([
    ['loading', { status: 'loading' }, 'loading'],
    ['failed', { status: 'failed', error: new Error('x') }, 'failed'],
    ['unsupported', ready(list([], { supported: false })), 'folders'],
    ['no sessions', ready(list([])), 'empty'],
    ['sessions while reloading', { status: 'reloading', value: list([session({ dir: '/a' })]), at: 1 }, 'sessions'],
  ] as const)('%s', (_name, load, status) => {
    expect(sessionsView(load as LoadState<SessionList>).status).toBe(status);
  });

  it('deletes only when the list says so', () => {
    const one = [session({ dir: '/a' })];
    expect(sessionsView(ready(list(one)))).toMatchObject({ deletable: true });
    expect(sessionsView(ready(list(one, { deletable: false })))).toMatchObject({ deletable: false });
    const { deletable: _, ...without } = list(one);
    expect(sessionsView(ready(without as SessionList))).toMatchObject({ deletable: false });
  });

  it('lists every id, and none outside the sessions view', () => {
    const [x, y] = [session({ dir: '/a' }), session({ dir: '/b' })];
    expect(listedIds(sessionsView(ready(list([x, y]))))).toEqual(expect.arrayContaining([x.id, y.id]));
    expect(listedIds(sessionsView({ status: 'loading' }))).toBeNull();
  });
});

describe('keeping unchanged folders', () => {
  const [a1, a2, b1, c1] = [
    session({ dir: '/a', updatedAt: day(4) }),
    session({ dir: '/a', updatedAt: day(3) }),
    session({ dir: '/b', updatedAt: day(2) }),
    session({ dir: '/c', updatedAt: day(1) }),
  ];
  const before = sessionsView(ready(list([a1, a2, b1, c1])));

  it('keeps the folders a new list leaves alone, and draws the changed ones anew', () => {
    const after = keepUnchanged(before, sessionsView(ready(list([a1, b1, c1]))));
    const [a, b, c] = groupsOf(after);
    expect(a!.sessions.map((s) => s.id)).toEqual([a1.id]);
    expect(a).not.toBe(groupsOf(before)[0]);
    expect(b).toBe(groupsOf(before)[1]);
    expect(c).toBe(groupsOf(before)[2]);
  });

  it.each([
    ['an equal list keeps the whole view', list([a1, a2, b1, c1]), true],
    ['a folder gone', list([a1, a2, b1]), false],
    ['folders in another order', list([a1, a2, { ...b1, updatedAt: day(9) }, c1]), false],
    ['deletion switched off', list([a1, a2, b1, c1], { deletable: false }), false],
  ] as const)('%s', (_name, next, kept) => {
    const after = keepUnchanged(before, sessionsView(ready(next)));
    expect(after === before).toBe(kept);
    expect(after).toEqual(sessionsView(ready(next)));
  });

  it('passes other views through', () => {
    const loading = sessionsView({ status: 'loading' });
    expect(keepUnchanged(before, loading)).toBe(loading);
    expect(keepUnchanged(loading, before)).toBe(before);
    expect(keepUnchanged(null, before)).toBe(before);
  });
});

describe('folder resume summary', () => {
  it('skips a newest session that is blocked and offers the older one', () => {
    const old = session({ dir: '/a', updatedAt: day(1), title: 'Older' });
    const view = sessionsView(ready(list([session({ dir: '/a', updatedAt: day(2), blocked: 'missing-dir' }), old])));
    expect(folderResume(view, '/a/')).toEqual({ kind: 'session', id: old.id, title: 'Older' });
  });

  it('has no summary when every session needs a fork', () => {
    const view = sessionsView(ready(list([session({ dir: '/a', action: 'fork', updatedAt: day(2) }), session({ dir: '/a', action: 'fork' })])));
    expect(folderResume(view, '/a')).toBeNull();
  });

  it('is blocked when nothing can be resumed and the newest is blocked', () => {
    const view = sessionsView(ready(list([session({ dir: '/a', blocked: 'missing-dir', updatedAt: day(2) }), session({ dir: '/a', action: 'fork' })])));
    expect(folderResume(view, '/a')).toEqual({ kind: 'blocked', reason: 'missing-dir' });
  });

  it('has none for an unknown folder or a view without sessions', () => {
    expect(folderResume(sessionsView(ready(list([session({ dir: '/a' })]))), '/b')).toBeNull();
    expect(folderResume(sessionsView({ status: 'loading' }), '/a')).toBeNull();
  });
});

describe('limits of eight', () => {
  const nine = Array.from({ length: 9 }, (_, i) => i);
  it.each([
    ['nine show eight and one more', nine, false, 8, 1],
    ['all when asked for', nine, true, 9, 0],
    ['eight show all', nine.slice(0, 8), false, 8, 0],
    ['none', [], false, 0, 0],
  ])('%s', (_name, items, all, shown, hidden) => {
    const result = limited(items, all);
    expect([result.shown.length, result.hidden]).toEqual([shown, hidden]);
  });

  it('shows eight of nine folders', () => {
    const groups = groupSessions(list(nine.map((i) => session({ dir: `/f${i}`, updatedAt: day(i + 1) }))));
    const { shown, hidden } = limited(groups, false);
    expect(shown.map((g) => g.name)).toEqual(['f8', 'f7', 'f6', 'f5', 'f4', 'f3', 'f2', 'f1']);
    expect(hidden).toBe(1);
  });
});

describe('choosing sessions for deletion', () => {
  const a1 = session({ dir: '/a', updatedAt: day(3) });
  const a2 = session({ dir: '/a', updatedAt: day(2) });
  const b1 = session({ dir: '/b/', updatedAt: day(1) });
  const groups = groupSessions(list([b1, a2, a1]));

  it('takes the chosen sessions in display order with their group folder, skipping ids not listed', () => {
    expect(chosenSessions(groups, [b1.id, 'gone', a2.id, a1.id])).toEqual([
      { id: a1.id, title: a1.title, dir: '/a' },
      { id: a2.id, title: a2.title, dir: '/a' },
      { id: b1.id, title: b1.title, dir: '/b/' },
    ]);
  });

  it('names the folders of the dialog with their counts', () => {
    expect(deletionFolders(groups, [b1.id, a1.id, a2.id])).toEqual([
      { dir: '/a', name: 'a', count: 2 },
      { dir: '/b/', name: 'b', count: 1 },
    ]);
  });

  const idle = (ids: string[]): SelectionState => ({ state: 'idle', ids, failures: [] });
  it.each([
    ['nothing chosen', idle([]), null],
    ['only vanished ids', idle(['gone']), null],
    ['one chosen', idle([a1.id, 'gone']), { count: 1, label: 'main.delete.action.one', blocked: null, busy: false }],
    ['two chosen', idle([a1.id, b1.id]), { count: 2, label: 'main.delete.action.other', blocked: null, busy: false }],
    ['deleting counts its ids', { state: 'deleting', ids: [a1.id, 'gone'] }, { count: 2, label: 'main.delete.deleting', blocked: 'main.delete.busy', busy: true }],
  ] as const)('deletion bar: %s', (_name, selection, expected) => {
    const bar = deletionBar(selection as SelectionState, groups);
    if (expected === null) {
      expect(bar).toBeNull();
      return;
    }
    expect(bar).toMatchObject({
      count: expected.count,
      countText: { key: 'main.delete.count', params: { count: expected.count } },
      remove: { label: { key: expected.label }, blocked: expected.blocked, busy: expected.busy },
      clear: { blocked: expected.blocked },
    });
  });
});

describe('deletion reasons', () => {
  it.each([
    ['active', 'main.delete.reason.active'],
    ['unknown-state', 'main.delete.reason.unsure'],
    ['ambiguous', 'main.delete.reason.ambiguous'],
    ['outside-root', 'main.delete.reason.outside'],
    ['no-binary', 'main.delete.reason.missing'],
    ['still-there', 'main.delete.reason.refused'],
    ['unconfirmed', 'main.delete.reason.unconfirmed'],
    ['out-of-time', 'main.delete.reason.late'],
    ['unknown-result', 'main.delete.reason.unknown'],
    ['not-sent', 'main.delete.reason.unsent'],
    ['exit-3', 'main.delete.reason.refused'],
    ['exit-', 'main.delete.reason.refused'],
    ['unspecified', 'main.delete.reason.other'],
    ['constructor', 'main.delete.reason.other'],
  ])('%s reads %s', (reason, key) => {
    expect(deleteReasonKey(reason)).toBe(key);
  });

  it('carries the agent name and the raw reason', () => {
    expect(deleteFailureMessage('exit-3', 'Codex')).toEqual({ key: 'main.delete.reason.refused', params: { name: 'Codex', code: 'exit-3' } });
  });
});
