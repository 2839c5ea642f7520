import type { ComponentChildren, JSX } from 'preact';

export type ChipTone = 'success' | 'neutral' | 'danger' | 'hollow';

export function StateChip({ tone, children }: { tone: ChipTone; children?: ComponentChildren }): JSX.Element {
  return (
    <span class="state-chip">
      <span class={`state-chip__dot state-chip__dot--${tone}`} aria-hidden="true" />
      <span class="state-chip__text">{children}</span>
    </span>
  );
}
