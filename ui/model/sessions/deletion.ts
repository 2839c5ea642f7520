// Choosing sessions for deletion: what is chosen in display order, the bar above the list, the
// folders the confirmation names, and the reason texts of sessions that could not be deleted.
import { pluralKey, type Message } from '../catalog';
import type { SelectionFailure, SelectionState } from '../machines/selection';
import type { FolderGroup } from './grouping';

export interface ChosenSession {
  readonly id: string;
  readonly title: string | null;
  readonly dir: string;
}

/** The selected sessions in the order the groups show them. */
export function chosenSessions(groups: readonly FolderGroup[], ids: readonly string[]): ChosenSession[] {
  if (ids.length === 0) return [];
  const selected = new Set(ids);
  const chosen: ChosenSession[] = [];
  for (const group of groups) {
    for (const session of group.sessions) {
      if (selected.has(session.id)) chosen.push({ id: session.id, title: session.title, dir: group.dir });
    }
  }
  return chosen;
}

export interface DeletionFolder {
  readonly dir: string;
  readonly name: string;
  readonly count: number;
}

/** Per group holding at least one chosen session: its folder, name and how many are chosen. */
export function deletionFolders(groups: readonly FolderGroup[], ids: readonly string[]): DeletionFolder[] {
  const selected = new Set(ids);
  const folders: DeletionFolder[] = [];
  for (const group of groups) {
    let count = 0;
    for (const session of group.sessions) if (selected.has(session.id)) count += 1;
    if (count > 0) folders.push({ dir: group.dir, name: group.name, count });
  }
  return folders;
}

export interface DeletionBar {
  readonly count: number;
  readonly countText: Message;
  readonly remove: { readonly label: Message; readonly blocked: string | null; readonly busy: boolean };
  readonly clear: { readonly blocked: string | null };
}

const BUSY = 'main.delete.busy';

/** The bar over the sessions list; null when nothing is chosen. */
export function deletionBar(selection: SelectionState, groups: readonly FolderGroup[]): DeletionBar | null {
  const deleting = selection.state === 'deleting';
  const count = deleting ? selection.ids.length : chosenSessions(groups, selection.ids).length;
  if (count === 0) return null;
  return {
    count,
    countText: { key: 'main.delete.count', params: { count } },
    remove: {
      label: deleting ? { key: 'main.delete.deleting' } : { key: pluralKey('main.delete.action', count), params: { count } },
      blocked: deleting ? BUSY : null,
      busy: deleting,
    },
    clear: { blocked: deleting ? BUSY : null },
  };
}

const REASON_KEYS: Readonly<Record<string, string>> = {
  active: 'main.delete.reason.active',
  'unknown-state': 'main.delete.reason.unsure',
  ambiguous: 'main.delete.reason.ambiguous',
  'outside-root': 'main.delete.reason.outside',
  'no-binary': 'main.delete.reason.missing',
  'still-there': 'main.delete.reason.refused',
  unconfirmed: 'main.delete.reason.unconfirmed',
  'out-of-time': 'main.delete.reason.late',
  'unknown-result': 'main.delete.reason.unknown',
  'not-sent': 'main.delete.reason.unsent',
};

export function deleteReasonKey(reason: string): string {
  const known = Object.prototype.hasOwnProperty.call(REASON_KEYS, reason) ? REASON_KEYS[reason] : undefined;
  if (known !== undefined) return known;
  if (reason.startsWith('exit-')) return 'main.delete.reason.refused';
  return 'main.delete.reason.other';
}

/** Why one session could not be deleted, naming the agent and the raw reason. */
export function deleteFailureMessage(reason: string, agentName: string): Message {
  return { key: deleteReasonKey(reason), params: { name: agentName, code: reason } };
}

/** Every chosen session failed with an unknown result (the delete run itself broke). */
export function allUnknown(chosen: readonly ChosenSession[]): SelectionFailure[] {
  return chosen.map((session) => ({ id: session.id, title: session.title, reason: 'unknown-result' }));
}
