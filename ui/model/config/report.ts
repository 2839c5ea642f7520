// What the connection wrote, from the tool's configuration report: summary, pending updates and grouped items.
import type { Message } from '../catalog';
import { lastSegment } from '../format';
import type { ConfigItem, ConfigReport } from '../records';
import { displayValue, groupInOrder, pendingValue, type Grouped } from './values';

export interface ConfigSummary {
  readonly title: Message;
  readonly note: Message;
}

/** An update is worth showing only when something would actually change. */
export function updatesPending(report: Pick<ConfigReport, 'outdated' | 'changes' | 'models'>): boolean {
  const changed = report.outdated !== null && report.outdated !== undefined && report.changes.length > 0;
  const models = report.models !== null && (report.models.added.length > 0 || report.models.removed.length > 0);
  return changed || models;
}

export function configSummary(report: ConfigReport): ConfigSummary {
  const file = lastSegment(report.file);
  let title: Message;
  if (report.state === 'file-gone') title = { key: 'config.summary.fileGone', params: { file } };
  else if (report.state === 'unreadable') title = { key: 'config.summary.unreadable', params: { file } };
  else if (report.ownedFiles.length > 0)
    title = { key: 'config.summary.itemsOwned', params: { file, count: report.items.length, owned: report.ownedFiles.length } };
  else title = { key: 'config.summary.items', params: { file, count: report.items.length } };

  let note: Message;
  if (report.state === 'file-gone') note = { key: 'config.summary.note.fileGone' };
  else if (report.state === 'unreadable') note = { key: 'config.summary.note.unreadable' };
  else if (updatesPending(report)) note = { key: 'config.summary.note.outdated' };
  else if (report.kept.length > 0) note = { key: 'config.summary.note.kept', params: { count: report.kept.length } };
  else if (report.state === 'edited') note = { key: 'config.summary.note.edited' };
  else note = { key: 'config.summary.note.intact' };
  return { title, note };
}

export interface PendingChange {
  readonly key: string;
  readonly arrow: Message;
  /** Full values, for the hover title. */
  readonly written: string | null;
  readonly wanted: string | null;
}

export interface PendingUpdates {
  readonly added: Message | null;
  readonly removed: Message | null;
  readonly changes: readonly PendingChange[];
}

/** The pending updates of an outdated connection, or null when nothing would change. */
export function pendingUpdates(report: ConfigReport): PendingUpdates | null {
  if (!updatesPending(report)) return null;
  const models = report.models;
  const list = (key: string, ids: readonly string[] | undefined): Message | null =>
    ids && ids.length > 0 ? { key, params: { count: ids.length, models: ids.join(', ') } } : null;
  return {
    added: list('config.outdated.modelsAdded', models?.added),
    removed: list('config.outdated.modelsRemoved', models?.removed),
    // Changes count only while the report says it is outdated.
    changes:
      report.outdated === null || report.outdated === undefined
        ? []
        : report.changes.map((change) => ({
            key: change.key,
            arrow: { key: 'config.outdated.arrow', params: { written: pendingValue(change.written), wanted: pendingValue(change.wanted) } },
            written: change.written,
            wanted: change.wanted,
          })),
  };
}

export type ItemBadge = 'config.item.state.edited' | 'config.item.state.missing' | 'config.item.state.unknown';

export interface ItemView {
  readonly key: string;
  readonly purpose: string;
  readonly warning: ItemBadge | null;
  readonly kept: boolean;
  /** The value now in the file when it differs, else what was written. */
  readonly value: string;
  readonly full: string;
}

export function itemValue(item: Pick<ConfigItem, 'value' | 'current'>): string {
  return item.current !== undefined && item.current !== null ? item.current : item.value;
}

export function itemView(item: ConfigItem): ItemView {
  const full = itemValue(item);
  return {
    key: item.key,
    purpose: item.purpose.text,
    warning: item.state ? (`config.item.state.${item.state}` as ItemBadge) : null,
    kept: item.onDisconnect === 'keep',
    value: displayValue(full),
    full,
  };
}

/** The written items by setting group, in the fixed order. */
export function itemGroups(report: ConfigReport): Grouped<ItemView & { group: string }>[] {
  return groupInOrder(report.items.map((item) => ({ ...itemView(item), group: item.group })));
}
