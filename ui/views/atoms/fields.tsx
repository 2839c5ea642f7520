// Search field, select and the group checkbox.
import type { JSX } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { Icon } from './icons';
import { Tooltip } from './tooltip';

export interface SearchFieldProps {
  label: string;
  value: string;
  onInput: (value: string) => void;
  class?: string | undefined;
  disabled?: boolean | undefined;
}

export function SearchField({ label, value, onInput, class: extra, disabled = false }: SearchFieldProps): JSX.Element {
  return (
    <label class={extra ? `search-field ${extra}` : 'search-field'}>
      <span class="visually-hidden">{label}</span>
      <input
        type="search"
        placeholder={label}
        value={value}
        spellcheck={false}
        autocomplete="off"
        disabled={disabled}
        onInput={(event) => onInput((event.currentTarget as HTMLInputElement).value)}
      />
    </label>
  );
}

export interface SelectOption {
  value: string;
  label: string;
}

export interface SelectProps {
  label: string;
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  disabled?: boolean;
  id?: string;
}

export function Select({ label, value, options, onChange, disabled = false, id }: SelectProps): JSX.Element {
  return (
    <span class="select">
      <select
        id={id}
        class="select__control"
        aria-label={label}
        value={value}
        disabled={disabled}
        onChange={(event) => onChange((event.currentTarget as HTMLSelectElement).value)}
      >
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      <Icon name="chevron-down" size={14} class="select__chevron" />
    </span>
  );
}

export type TriState = 'none' | 'some' | 'all';

/** From n checked items out of t. */
export function triState(checked: number, total: number): TriState {
  if (checked <= 0 || total <= 0) return 'none';
  return checked >= total ? 'all' : 'some';
}

export interface GroupCheckboxProps {
  label: string;
  state: TriState;
  /** Called with true to select every item of the group, false to clear them. */
  onToggle: (select: boolean) => void;
  reason?: string | null | undefined;
}

export function GroupCheckbox({ label, state, onToggle, reason }: GroupCheckboxProps): JSX.Element {
  const box = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    if (box.current) box.current.indeterminate = state === 'some';
  }, [state]);
  return (
    <Tooltip text={reason || label}>
      <input
        ref={box}
        type="checkbox"
        class="group-checkbox"
        aria-label={label}
        aria-checked={state === 'some' ? 'mixed' : state === 'all' ? 'true' : 'false'}
        checked={state === 'all'}
        disabled={Boolean(reason)}
        onChange={() => onToggle(state !== 'all')}
      />
    </Tooltip>
  );
}
