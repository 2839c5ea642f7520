// One session as the sessions panel shows it, and how it can be continued.
import type { Session, SessionList } from '../records';
import { translate, type Message, type Translate } from '../catalog';

export type SessionLine = 'qor' | 'own';

export type NextStep =
  | { readonly kind: 'resume' }
  | { readonly kind: 'fork'; readonly line: SessionLine }
  | { readonly kind: 'none'; readonly reason: string };

export interface SessionItem {
  readonly id: string;
  /** Trimmed; null when blank or missing. */
  readonly title: string | null;
  /** Milliseconds, or null when the time is missing or unreadable. */
  readonly at: number | null;
  readonly branch: string | null;
  readonly next: NextStep;
}

const RESUME: NextStep = Object.freeze({ kind: 'resume' });

export function parseTime(text: string | null | undefined): number | null {
  if (text == null || text === '') return null;
  const at = Date.parse(text);
  return Number.isFinite(at) ? at : null;
}

export function nextStepOf(session: Pick<Session, 'blocked' | 'action'>, line: SessionList['line']): NextStep {
  if (session.blocked) return { kind: 'none', reason: session.blocked };
  if (session.action === 'fork' && line != null) return { kind: 'fork', line };
  return RESUME;
}

export function sessionItem(session: Session, line: SessionList['line']): SessionItem {
  const title = typeof session.title === 'string' ? session.title.trim() : '';
  return {
    id: session.id,
    title: title === '' ? null : title,
    at: parseTime(session.updatedAt),
    branch: session.branch ?? null,
    next: nextStepOf(session, line),
  };
}

/** The note under a session that cannot be continued. */
export function blockedMessage(reason: string): Message {
  return { key: `main.sessions.blocked.${reason}` };
}

/**
 * How a fork's line reads: the custom route's name when the gateway line runs through one, else the
 * gateway or the agent's own settings.
 */
export function forkLineText(line: SessionLine, routeName: string | null, t: Translate = translate): string {
  if (line === 'qor') return routeName ?? t('main.route.gateway');
  return t('main.route.own');
}
