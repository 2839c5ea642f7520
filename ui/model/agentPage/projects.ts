// The recent projects of an agent: its own recent uses merged with the folders of its sessions.
import type { Recent } from '../../gen/records';
import { lastSegment } from '../format';

export interface RecentProject {
  dir: string;
  name: string;
  at: number;
}

export interface SessionFolder {
  dir: string;
  updatedAt: string | null;
}

const MAX_PROJECTS = 5;

/** Folders compare equal without their trailing separators; a lone leading slash is the root and stays. */
export function folderKey(dir: string): string {
  // Most folders end in a name: no need to run the pattern for every one of thousands of sessions.
  const last = dir.charCodeAt(dir.length - 1);
  if (last !== 47 && last !== 92) return dir;
  const trimmed = dir.replace(/[/\\]+$/, '');
  return trimmed === '' && dir.startsWith('/') ? '/' : trimmed;
}

function sessionTime(updatedAt: string | null): number | null {
  if (updatedAt == null) return null;
  const at = Date.parse(updatedAt);
  return Number.isFinite(at) ? at : null;
}

export function recentProjects(
  agentId: string,
  recents: readonly Recent[],
  sessions: readonly SessionFolder[] | null,
): RecentProject[] {
  // The newest use of each folder, met in order: recent uses first, then the sessions.
  const byFolder = new Map<string, { dir: string; at: number }>();
  const consider = (dir: string, at: number) => {
    const key = folderKey(dir);
    const seen = byFolder.get(key);
    if (seen === undefined || at > seen.at) byFolder.set(key, { dir, at });
  };
  for (const r of recents) {
    if (r.agent === agentId && typeof r.dir === 'string' && r.dir !== '') consider(r.dir, r.at);
  }
  for (const s of sessions ?? []) {
    const at = sessionTime(s.updatedAt);
    if (at !== null && s.dir !== '') consider(s.dir, at);
  }
  // Map keeps first-insertion order, and the sort is stable, so equal times keep the order met.
  return [...byFolder.values()]
    .sort((a, b) => b.at - a.at)
    .slice(0, MAX_PROJECTS)
    .map((c) => ({ dir: c.dir, name: lastSegment(c.dir), at: c.at }));
}
