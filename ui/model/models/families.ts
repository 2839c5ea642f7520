// The gateway's models sorted into families, filtered by a search, shortened, and listed for the picker.
import { translate } from '../catalog';

export type Family = 'claude' | 'gpt' | 'gemini' | 'deepseek' | 'other';

export const FAMILIES: readonly Family[] = ['claude', 'gpt', 'gemini', 'deepseek', 'other'];

const PREFIXES: ReadonlyArray<readonly [string, Family]> = [
  ['claude-', 'claude'],
  ['gpt-', 'gpt'],
  ['gemini-', 'gemini'],
  ['deepseek-', 'deepseek'],
];

const NAMES: Readonly<Record<Exclude<Family, 'other'>, string>> = {
  claude: 'Claude',
  gpt: 'GPT',
  gemini: 'Gemini',
  deepseek: 'DeepSeek',
};

export function familyOf(model: string): Family {
  const lower = model.toLowerCase();
  for (const [prefix, family] of PREFIXES) if (lower.startsWith(prefix)) return family;
  return 'other';
}

export function familyName(family: Family): string {
  return family === 'other' ? translate('models.family.other') : NAMES[family];
}

/** The trimmed, lower-cased query; blank means no search. */
export function normalQuery(query: string): string {
  return query.trim().toLowerCase();
}

export function matches(model: string, query: string): boolean {
  const wanted = normalQuery(query);
  return wanted === '' || model.toLowerCase().includes(wanted);
}

export interface FamilyGroup {
  readonly family: Family;
  readonly models: readonly string[];
}

/** The matching models grouped by family in family order, list order kept inside a family; empty families dropped. */
export function groupByFamily(models: readonly string[], query = ''): FamilyGroup[] {
  const buckets = new Map<Family, string[]>(FAMILIES.map((family) => [family, []]));
  for (const model of models) if (matches(model, query)) buckets.get(familyOf(model))!.push(model);
  return FAMILIES.map((family) => ({ family, models: buckets.get(family)! })).filter((group) => group.models.length > 0);
}

/** Models a family shows before it is expanded. */
export const FAMILY_HEAD = 6;

export interface ShortenedFamily {
  readonly shown: readonly string[];
  readonly hidden: number;
}

/**
 * Unless expanded, a family shows its first six models and every later one whose speed is not idle,
 * so a model just tested stays in sight.
 */
export function shortenFamily(models: readonly string[], expanded: boolean, active: (model: string) => boolean): ShortenedFamily {
  if (expanded) return { shown: models, hidden: 0 };
  const shown = models.filter((model, index) => index < FAMILY_HEAD || active(model));
  return { shown, hidden: models.length - shown.length };
}

/** The picker's options: each id once, matching the query, in family order. */
export function pickerModels(models: readonly string[], query: string): string[] {
  return groupByFamily([...new Set(models)], query).flatMap((group) => group.models);
}

/** A pick can be confirmed only while it is shown and differs from the current model. */
export function canConfirmPick(selected: string | null, shown: readonly string[], current: string | null): boolean {
  return selected !== null && selected !== current && shown.includes(selected);
}
