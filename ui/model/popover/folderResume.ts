// How a folder's last session can be continued, read from an agent's sessions list.
import { folderKey } from '../agentPage/projects';
import type { Session, SessionList } from '../records';

export type SessionNext =
  | { readonly kind: 'resume' }
  | { readonly kind: 'fork'; readonly line: string }
  | { readonly kind: 'none'; readonly reason: string };

export type FolderResume =
  | { readonly kind: 'session'; readonly id: string; readonly title: string | null }
  | { readonly kind: 'blocked'; readonly reason: string };

/** Blocked sessions cannot be continued; a fork needs the line new sessions go on. */
export function sessionNext(session: Pick<Session, 'blocked' | 'action'>, line: SessionList['line']): SessionNext {
  if (session.blocked) return { kind: 'none', reason: session.blocked };
  if (session.action === 'fork' && line) return { kind: 'fork', line };
  return { kind: 'resume' };
}

export function sessionTitle(title: string | null | undefined): string | null {
  const trimmed = title?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

function sessionTime(updatedAt: string | null): number | null {
  if (updatedAt == null) return null;
  const at = Date.parse(updatedAt);
  return Number.isFinite(at) ? at : null;
}

/** Newest first; sessions without a time after all others; ties keep the list order. */
function newestFirst(sessions: readonly Session[]): Session[] {
  return sessions
    .map((session, index) => ({ session, index, at: sessionTime(session.updatedAt) }))
    .sort((a, b) => {
      if (a.at !== b.at) {
        if (a.at === null) return 1;
        if (b.at === null) return -1;
        return b.at - a.at;
      }
      return a.index - b.index;
    })
    .map((entry) => entry.session);
}

/** The list only offers sessions when it is supported and has some. */
export function listsSessions(list: SessionList | null): list is SessionList {
  return list !== null && list.supported && list.sessions.length > 0;
}

/**
 * The session to continue in a folder: the newest one that resumes in place. When none does and the
 * newest cannot be continued at all, the folder is blocked with its reason; otherwise (every one
 * needs a fork, or the folder has no sessions) there is nothing to offer.
 */
export function folderResume(list: SessionList | null, dir: string): FolderResume | null {
  if (!listsSessions(list)) return null;
  const key = folderKey(dir);
  const sessions = newestFirst(list.sessions.filter((session) => folderKey(session.dir) === key));
  for (const session of sessions) {
    if (sessionNext(session, list.line).kind === 'resume') {
      return { kind: 'session', id: session.id, title: sessionTitle(session.title) };
    }
  }
  const newest = sessions[0];
  if (newest === undefined) return null;
  const next = sessionNext(newest, list.line);
  return next.kind === 'none' ? { kind: 'blocked', reason: next.reason } : null;
}
