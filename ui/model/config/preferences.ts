// The rules of the preference controls: lock, selected option, flags, detail line, note and changeability.
import { translate } from '../catalog';
import type { ConnectionStatus, PreferenceField, PreferenceOption } from '../records';

export type PreferenceLock = 'config.prefs.locked.outdated' | 'config.prefs.locked.broken' | 'config.prefs.locked.overridden';

/** Why the connection keeps every preference from changing, or null when it does not. */
export function preferenceLock(status: ConnectionStatus): PreferenceLock | null {
  switch (status) {
    case 'outdated':
      return 'config.prefs.locked.outdated';
    case 'broken-helper':
    case 'broken-file':
      return 'config.prefs.locked.broken';
    case 'overridden':
      return 'config.prefs.locked.overridden';
    default:
      return null;
  }
}

/** The value a field holds when the user set it by hand; never flagged, since qor did not choose it. */
export const CUSTOM_VALUE = 'custom';

export function selectedOption(field: PreferenceField): PreferenceOption | null {
  return field.options.find((option) => option.value === field.value) ?? null;
}

export function isUnsupported(option: PreferenceOption | null): boolean {
  return option !== null && !option.supported && option.value !== CUSTOM_VALUE;
}

export function isHighRisk(option: Pick<PreferenceOption, 'risk'> | null): boolean {
  return option !== null && option.risk === 'high';
}

export function optionLabel(option: PreferenceOption): string {
  return isHighRisk(option) ? `${option.label} (${translate('config.prefs.highRisk')})` : option.label;
}

// On and off read as themselves in the select already; only a concrete resolved value says more.
const PLAIN_RESOLVED = new Set(['on', 'off', 'default']);

export function resolvedNote(field: PreferenceField): string | null {
  const selected = selectedOption(field);
  if (field.value !== 'default' || field.resolved === null || PLAIN_RESOLVED.has(field.resolved)) return null;
  if (selected === null || (selected.note !== null && selected.note !== undefined)) return null;
  return translate('config.prefs.resolved', { value: field.resolved });
}

export function detailLine(field: PreferenceField): string {
  const parts = [field.description, translate(`config.prefs.applies.${field.applies}`)];
  const resolved = resolvedNote(field);
  if (resolved !== null) parts.push(resolved);
  return parts.filter((part) => part !== '').join(' · ');
}

export function fieldNote(field: PreferenceField, lock: PreferenceLock | null): string | null {
  if (field.editable) {
    if (lock !== null) return translate(lock);
  } else if (field.reason?.text) {
    return field.reason.text;
  }
  const selected = selectedOption(field);
  if (isUnsupported(selected) && selected?.reason?.text) return selected.reason.text;
  return selected?.note ?? null;
}

export function canChange(field: PreferenceField, lock: PreferenceLock | null, busy: boolean): boolean {
  return field.editable && lock === null && !busy;
}

export interface OptionView {
  readonly value: string;
  readonly label: string;
  readonly disabled: boolean;
}

export interface FieldView {
  readonly key: string;
  readonly label: string;
  readonly value: string;
  readonly highRisk: boolean;
  readonly unsupported: boolean;
  readonly detail: string;
  readonly note: string | null;
  readonly changeable: boolean;
  readonly options: readonly OptionView[];
}

export function fieldView(field: PreferenceField, lock: PreferenceLock | null, busy: boolean): FieldView {
  const selected = selectedOption(field);
  return {
    key: field.key,
    label: field.label,
    value: field.value,
    highRisk: isHighRisk(selected),
    unsupported: isUnsupported(selected),
    detail: detailLine(field),
    note: fieldNote(field, lock),
    changeable: canChange(field, lock, busy),
    options: field.options.map((option) => ({
      value: option.value,
      label: optionLabel(option),
      disabled: !option.supported && option.value !== field.value,
    })),
  };
}

/** A high-risk choice waiting for the user's confirmation. */
export interface PendingChoice {
  readonly agentId: string;
  readonly field: PreferenceField;
  readonly option: PreferenceOption;
}

/** What choosing an option does: nothing, set it at once, or ask first. */
export function choose(field: PreferenceField, value: string): { kind: 'none' } | { kind: 'set' | 'confirm'; option: PreferenceOption } {
  if (value === field.value) return { kind: 'none' };
  const option = field.options.find((candidate) => candidate.value === value);
  if (!option || !option.supported) return { kind: 'none' };
  return { kind: isHighRisk(option) ? 'confirm' : 'set', option };
}

/** A pending confirmation survives only while the panel could still act on it. */
export function keepsPending(state: { busy: boolean; lock: PreferenceLock | null; loaded: boolean }): boolean {
  return !state.busy && state.lock === null && state.loaded;
}

export interface RiskConfirmation {
  readonly title: string;
  readonly body: string;
  readonly confirm: string;
}

export function riskConfirmation(agentName: string, field: Pick<PreferenceField, 'label'>, option: PreferenceOption): RiskConfirmation {
  // The dialog itself says the choice is risky; the bare label reads better inside its sentences.
  const value = option.label;
  return {
    title: translate('config.prefs.confirmRisk.title', { value }),
    body: translate('config.prefs.confirmRisk.body', { name: agentName, field: field.label, value }),
    confirm: translate('config.prefs.confirmRisk.confirm'),
  };
}
