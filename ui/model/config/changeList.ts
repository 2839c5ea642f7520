// What connecting would write, from the tool's preview: a headline and up to three sections of grouped rows.
import type { Message } from '../catalog';
import { fileName, shortenHome } from '../format';
import type { ConnectCopy } from '../operations/copy';
import type { Preview } from '../records';
import { displayValue, groupInOrder, type Grouped } from './values';

export interface ChangeRow {
  /** The setting's key; an owned file has none. */
  readonly key: string | null;
  readonly value: string;
  readonly full: string;
  readonly group: string;
  readonly purpose: string;
}

export type ChangeSectionId = 'replaces' | 'writes' | 'owned';

export interface ChangeSection {
  readonly id: ChangeSectionId;
  readonly title: Message;
  readonly warning: boolean;
  readonly groups: readonly Grouped<ChangeRow>[];
}

export interface ChangeList {
  readonly headline: Message;
  /** The target file's full path, for the hover title. */
  readonly file: string;
  readonly sections: readonly ChangeSection[];
}

function settingRow(row: Preview['writes'][number]): ChangeRow {
  return { key: row.key, value: displayValue(row.value), full: row.value, group: row.group, purpose: row.purpose.text };
}

export function changeList(preview: Preview): ChangeList {
  const sections: ChangeSection[] = [];
  if (preview.replaces.length > 0) {
    sections.push({
      id: 'replaces',
      title: { key: 'main.changes.replaces', params: { count: preview.replaces.length } },
      warning: true,
      groups: groupInOrder(preview.replaces.map(settingRow)),
    });
  }
  if (preview.writes.length > 0) {
    sections.push({
      id: 'writes',
      title: { key: 'main.changes.writes', params: { count: preview.writes.length } },
      warning: false,
      groups: groupInOrder(preview.writes.map(settingRow)),
    });
  }
  if (preview.ownedFiles.length > 0) {
    const rows = preview.ownedFiles.map<ChangeRow>((file) => ({
      key: null,
      value: shortenHome(file.path),
      full: file.path,
      group: file.group ?? '',
      purpose: file.purpose.text,
    }));
    sections.push({ id: 'owned', title: { key: 'main.changes.owned' }, warning: false, groups: groupInOrder(rows) });
  }
  return {
    headline: { key: preview.exists ? 'main.changes.modify' : 'main.changes.create', params: { file: shortenHome(preview.file) } },
    file: preview.file,
    sections,
  };
}

/** The summary line above the change list of a connectable agent; `null` while the preview is on its way. */
export function whatHappensHeadline(headlines: ConnectCopy['headlines'], preview: Preview | null): Message {
  if (preview === null) return { key: 'main.whatHappens.headline.pending' };
  const owned = preview.ownedFiles.length;
  let key: string;
  if (preview.exists) key = owned > 0 ? headlines.modifyOwned : headlines.modify;
  else key = owned > 0 ? headlines.createOwned : headlines.create;
  return { key, params: { file: fileName(preview.file), count: preview.writes.length, owned, files: owned + 1 } };
}
