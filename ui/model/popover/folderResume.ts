// How a folder's last session can be continued, by the same rules as the sessions panel, for the
// recent projects of a popover row.
import { folderKey } from '../agentPage/projects';
import type { SessionList } from '../records';
import { newestFirst, resumeOf, sessionItem, type FolderResume, type SessionItem } from '../sessions';

/** Only this folder's sessions are read: the popover asks for a few folders of a long list. */
export function folderResume(list: SessionList | null, dir: string): FolderResume {
  if (list === null || !list.supported) return null;
  const key = folderKey(dir);
  const items: SessionItem[] = [];
  for (const session of list.sessions) if (folderKey(session.dir) === key) items.push(sessionItem(session, list.line));
  return resumeOf(newestFirst(items, (item) => item.at));
}
