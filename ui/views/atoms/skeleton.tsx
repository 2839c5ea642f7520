import type { JSX } from 'preact';
import { translate } from '../../model/catalog';

export function Skeleton({ lines = 3, label }: { lines?: number; label?: string }): JSX.Element {
  const count = Math.max(1, Math.floor(lines));
  return (
    <div class="skeleton" role="status">
      <span class="visually-hidden">{label ?? translate('spinner.label')}</span>
      {Array.from({ length: count }, (_, index) => (
        <span class="skeleton__line" style={{ width: index % 2 === 0 ? '55%' : '80%' }} aria-hidden="true" />
      ))}
    </div>
  );
}
