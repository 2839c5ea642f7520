import type { JSX } from 'preact';
import { translate } from '../../model/catalog';

export interface SpinnerProps {
  large?: boolean;
  /** Hidden from assistive technology, for spinners inside labelled controls. */
  silent?: boolean;
}

export function Spinner({ large = false, silent = false }: SpinnerProps): JSX.Element {
  const className = large ? 'spinner spinner--large' : 'spinner';
  if (silent) return <span class={className} aria-hidden="true" />;
  return <span class={className} role="status" aria-label={translate('spinner.label')} />;
}
