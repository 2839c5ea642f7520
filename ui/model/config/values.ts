// Setting groups and how a written value is shown.
import { truncate } from '../format';
import { SETTING_GROUPS, type SettingGroup } from '../records';
import { translate } from '../catalog';

export { SETTING_GROUPS, type SettingGroup };

/** The icon each setting group is drawn with. */
export const GROUP_ICONS = {
  gateway: 'plug',
  key: 'key',
  cleared: 'close',
  model: 'layers',
  catalog: 'bars',
  session: 'pin',
  profile: 'folder',
  preference: 'gear',
} as const satisfies Record<SettingGroup, string>;

export function groupTitleKey(group: SettingGroup): string {
  return `config.group.${group}`;
}

/** How many characters of a value are shown before it is cut. */
export const VALUE_WIDTH = 64;

/** An empty value would be invisible, so it shows as a pair of double quotes. */
export function displayValue(value: string): string {
  return value === '' ? '""' : truncate(value, VALUE_WIDTH);
}

/** A value of a pending change; null means the setting is not there at all. */
export function pendingValue(value: string | null): string {
  return value === null ? translate('config.outdated.empty') : displayValue(value);
}

export interface Grouped<T> {
  readonly group: SettingGroup;
  readonly entries: readonly T[];
}

/** The entries of each setting group, in the fixed group order; groups without entries and unknown groups are left out. */
export function groupInOrder<T extends { readonly group?: string | undefined }>(entries: readonly T[]): Grouped<T>[] {
  const out: Grouped<T>[] = [];
  for (const group of SETTING_GROUPS) {
    const mine = entries.filter((entry) => entry.group === group);
    if (mine.length > 0) out.push({ group, entries: mine });
  }
  return out;
}
