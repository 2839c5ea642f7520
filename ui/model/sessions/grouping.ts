// Sessions grouped by project folder, newest first, and the view the panel draws of a sessions load.
import { deepEqual } from '../appState';
import { hasValue, type LoadState } from '../loader';
import type { SessionList } from '../records';
import { lastSegment } from '../format';
import { folderKey } from '../agentPage/projects';
import { sessionItem, type SessionItem } from './items';

/** How a folder's last session can be continued: a session, blocked with a reason, or nothing. */
export type FolderResume =
  | { readonly kind: 'session'; readonly id: string; readonly title: string | null }
  | { readonly kind: 'blocked'; readonly reason: string }
  | null;

export interface FolderGroup {
  /** The folder as its first session wrote it. */
  readonly dir: string;
  readonly name: string;
  /** The newest session's time, or null when no session has one. */
  readonly at: number | null;
  /** Newest first. */
  readonly sessions: readonly SessionItem[];
  readonly resume: FolderResume;
}

export type SessionsView =
  | { readonly status: 'loading' }
  | { readonly status: 'failed'; readonly error: unknown }
  | { readonly status: 'folders' }
  | { readonly status: 'empty' }
  | { readonly status: 'sessions'; readonly groups: readonly FolderGroup[]; readonly deletable: boolean };

/**
 * Newest first; items without a time after all others; equal times (or both without) keep their
 * order, which the stable sort guarantees.
 */
export function newestFirst<T>(items: readonly T[], at: (item: T) => number | null): T[] {
  return [...items].sort((a, b) => byTime(at(a), at(b)));
}

function byTime(x: number | null, y: number | null): number {
  if (x === y) return 0;
  if (x === null) return 1;
  if (y === null) return -1;
  return y - x;
}

// The same order for items that carry their time: thousands of sessions are sorted on the first
// load, before the engine has optimised anything, so the comparison is kept to one plain call.
const byAt = (a: { readonly at: number | null }, b: { readonly at: number | null }) => byTime(a.at, b.at);

function sortNewestFirst<T extends { readonly at: number | null }>(items: T[]): T[] {
  return items.length > 1 ? items.sort(byAt) : items;
}

/** The first session that can be resumed; else blocked when the newest cannot be continued at all. */
export function resumeOf(sessions: readonly SessionItem[]): FolderResume {
  const resumable = sessions.find((session) => session.next.kind === 'resume');
  if (resumable) return { kind: 'session', id: resumable.id, title: resumable.title };
  const newest = sessions[0];
  if (newest && newest.next.kind === 'none') return { kind: 'blocked', reason: newest.next.reason };
  return null;
}

export function groupSessions(list: Pick<SessionList, 'sessions' | 'line'>): FolderGroup[] {
  const byFolder = new Map<string, { dir: string; sessions: SessionItem[] }>();
  for (const session of list.sessions) {
    const key = folderKey(session.dir);
    let group = byFolder.get(key);
    if (!group) {
      group = { dir: session.dir, sessions: [] };
      byFolder.set(key, group);
    }
    group.sessions.push(sessionItem(session, list.line));
  }
  const groups: FolderGroup[] = [];
  for (const { dir, sessions } of byFolder.values()) {
    const sorted = sortNewestFirst(sessions);
    groups.push({ dir, name: lastSegment(dir), at: sorted[0]?.at ?? null, sessions: sorted, resume: resumeOf(sorted) });
  }
  return sortNewestFirst(groups);
}

const LOADING: SessionsView = Object.freeze({ status: 'loading' });
const FOLDERS: SessionsView = Object.freeze({ status: 'folders' });
const EMPTY: SessionsView = Object.freeze({ status: 'empty' });

export function sessionsView(load: LoadState<SessionList>): SessionsView {
  if (load.status === 'failed') return { status: 'failed', error: load.error };
  if (!hasValue(load)) return LOADING;
  const list = load.value;
  if (!list.supported) return FOLDERS;
  if (list.sessions.length === 0) return EMPTY;
  return { status: 'sessions', groups: groupSessions(list), deletable: list.deletable === true };
}

/**
 * `next` with each folder group equal to the previous view's group of the same folder replaced by
 * that group, and the previous view itself when nothing changed: after a reload or a deletion only
 * the folders that changed are drawn anew.
 */
export function keepUnchanged(previous: SessionsView | null, next: SessionsView): SessionsView {
  if (previous === null || previous.status !== 'sessions' || next.status !== 'sessions') return next;
  const before = new Map(previous.groups.map((group) => [group.dir, group]));
  let same = previous.deletable === next.deletable && previous.groups.length === next.groups.length;
  const groups = next.groups.map((group, index) => {
    const old = before.get(group.dir);
    const kept = old !== undefined && deepEqual(old, group) ? old : group;
    if (kept !== previous.groups[index]) same = false;
    return kept;
  });
  return same ? previous : { ...next, groups };
}

/** The resume summary of a folder; none for a folder without a group or a view without sessions. */
export function folderResume(view: SessionsView, dir: string): FolderResume {
  if (view.status !== 'sessions') return null;
  const key = folderKey(dir);
  return view.groups.find((group) => folderKey(group.dir) === key)?.resume ?? null;
}

/** Every session id of the view, or null when it lists no sessions. */
export function listedIds(view: SessionsView): string[] | null {
  if (view.status !== 'sessions') return null;
  return view.groups.flatMap((group) => group.sessions.map((session) => session.id));
}

export const SHOWN_LIMIT = 8;

export interface Limited<T> {
  readonly shown: readonly T[];
  /** How many more there are past the shown ones. */
  readonly hidden: number;
}

export function limited<T>(items: readonly T[], all: boolean, limit = SHOWN_LIMIT): Limited<T> {
  if (all || items.length <= limit) return { shown: items, hidden: 0 };
  return { shown: items.slice(0, limit), hidden: items.length - limit };
}
